// CEnvelopeStageRef: one envelope item of a sound-process lane: a reference to the lane's
// word of an envelope component's stage variable in the process's data block.
//
// The envelope components register one per lane with CSoundProcess::AddLaneItem when they
// initialise a lane; the process writes 4.0 (start of release) through it when the lane is
// released, reads it after every audio block (4.5 or more: the envelope has ended) and owns
// it: it deletes the item when the lane becomes free. Deleting the item leaves the float as
// it is (it belongs to the data block).
#pragma once

#include "platform/Object.h"

class CEnvelopeStageRef : public CObject {
public:
    explicit CEnvelopeStageRef(float* stage) : m_pStage(stage) {}

    float* m_pStage;  // not owned: a float in a sound process's data block
};
