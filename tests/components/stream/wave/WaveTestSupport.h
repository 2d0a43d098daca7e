// Fixtures of the wave file tests: files written by Python's wave module, sox and Python
// struct into one folder per test program, a module holding the components with a path source
// and recording sinks, and a stand-in for a wave memory reader that follows the user protocol.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "components/shared/Mem.h"
#include "model/factory/TypeIds.h"
#include "platform/Arena.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

namespace wavetest {

using namespace modeltest;

// Writes the fixtures into argv[1] and prints, per file, "name key value..." lines: "data" with
// the data bytes present (hex), "f32" with the 16-bit samples converted as numpy does in
// float32 (their bit patterns, hex words).
inline const char* FixtureScript()
{
    return R"(
import os, struct, subprocess, sys, wave
import numpy as np
d = sys.argv[1]
k = np.frombuffer(struct.pack('<I', 0x38000100), dtype=np.float32)[0]
rng = np.random.default_rng(67)

def out(name, key, data):
    print(name, key, data.hex())

def f32(name, samples):
    words = (samples.astype(np.float32) * k).astype(np.float32).view(np.uint32)
    print(name, 'f32', ' '.join('%08x' % w for w in words))

def by_wave(name, channels, width, rate, frames):
    with wave.open(os.path.join(d, name), 'wb') as w:
        w.setnchannels(channels); w.setsampwidth(width); w.setframerate(rate); w.writeframes(frames)
    out(name, 'data', frames)

# Python's wave module: 8-, 16- and 24-bit PCM.
for name, ch, n, rate in (('mono16.wav', 1, 1000, 22050), ('stereo16.wav', 2, 1000, 48000),
                          ('ten.wav', 1, 10, 8000), ('five.wav', 1, 5, 8000)):
    s = rng.integers(-32768, 32768, size=n * ch, dtype=np.int16)
    s[:3] = (32767, -32768, 0)
    by_wave(name, ch, 2, rate, s.astype('<i2').tobytes())
    f32(name, s)
by_wave('mono8.wav', 1, 1, 8000, bytes(range(256)) * 4)
by_wave('mono24.wav', 1, 3, 8000, bytes(rng.integers(0, 256, size=300, dtype=np.uint8)))

# sox: float and 24-bit (its own header forms) and 16-bit stereo.
for name, args in (('soxfloat.wav', ['-b', '32', '-e', 'floating-point']), ('sox24.wav', ['-b', '24']),
                   ('sox16.wav', ['-b', '16', '-c', '2'])):
    subprocess.run(['sox', '-n', '-r', '8000'] + args + [os.path.join(d, name), 'synth', '0.01', 'sine', '440'],
                   check=True)

# Python struct: the chunk rules and damaged files.
def chunk(tag, body, declared=None):
    size = len(body) if declared is None else declared
    return tag + struct.pack('<I', size) + body + (b'\0' if len(body) % 2 else b'')

def riff(body, form=b'WAVE', declared=None):
    return b'RIFF' + struct.pack('<I', 4 + len(body) if declared is None else declared) + form + body

def write(name, data):
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)

pcm = struct.pack('<HHIIHH', 1, 1, 8000, 16000, 2, 16)
samples = struct.pack('<6h', 32767, -32768, 0, 1, -1, 1000)
floats = struct.pack('<3f', 0.5, -0.25, 1.0)
tag3 = struct.pack('<HHIIHHH', 3, 1, 8000, 32000, 4, 32, 0)
cases = {
    'list_before_data.wav': riff(chunk(b'fmt ', pcm) + chunk(b'LIST', b'INFOx') + chunk(b'data', samples)),
    'fact_between.wav': riff(chunk(b'fmt ', tag3) + chunk(b'fact', struct.pack('<I', 3)) + chunk(b'data', floats)),
    'data_first.wav': riff(chunk(b'data', samples) + chunk(b'fmt ', pcm)),
    'fmt14.wav': riff(chunk(b'fmt ', pcm[:14]) + chunk(b'data', samples)),
    'tag3_short_fmt.wav': riff(chunk(b'fmt ', tag3[:16]) + chunk(b'data', floats)),
    'extra2.wav': riff(chunk(b'fmt ', struct.pack('<HHIIHHH', 2, 1, 8000, 4000, 256, 4, 2) + b'\x07\x08')
                       + chunk(b'data', samples)),
    'extra_past_chunk.wav': riff(chunk(b'fmt ', struct.pack('<HHIIHHH', 3, 1, 8000, 32000, 4, 32, 40))
                                 + chunk(b'data', floats)),
    'data_4gib.wav': riff(chunk(b'fmt ', pcm) + b'data' + struct.pack('<I', 0xFFFFFFFF) + samples,
                          declared=0xFFFFFFFF),
    'truncated.wav': riff(chunk(b'fmt ', pcm) + b'data' + struct.pack('<I', 1000) + samples,
                          declared=4 + 24 + 8 + 1000),
    'no_data.wav': riff(chunk(b'fmt ', pcm)),
    'not_wave.wav': riff(chunk(b'fmt ', pcm) + chunk(b'data', samples), form=b'AVI '),
    'rifx.wav': b'RIFX' + riff(chunk(b'fmt ', pcm) + chunk(b'data', samples))[4:],
    'empty.wav': b'',
    'odd_data.wav': riff(chunk(b'fmt ', pcm) + chunk(b'data', samples + b'\x05')),
}
for name, data in cases.items():
    write(name, data)
out('list_before_data.wav', 'data', samples)
out('fact_between.wav', 'data', floats)
out('data_first.wav', 'data', samples)
out('tag3_short_fmt.wav', 'data', floats)
out('extra2.wav', 'data', samples)
out('data_4gib.wav', 'data', samples)
out('truncated.wav', 'data', samples)
out('odd_data.wav', 'data', samples + b'\x05')
out('odd_data.wav', 'file', cases['odd_data.wav'])

# Wavetable files: tag, int32 wave size, int16 wave count, int16 ignored, the floats.
table = rng.standard_normal(8 * 3).astype('<f4')
write('table.vawt', b'vawt' + struct.pack('<ihh', 8, 3, 77) + table.tobytes())
print('table.vawt', 'f32', ' '.join('%08x' % w for w in table.view(np.uint32)))
write('empty_table.vawt', b'vawt' + struct.pack('<ihh', 8, 0, 0))
write('negative_size.vawt', b'vawt' + struct.pack('<ihh', -8, 3, 0) + table.tobytes())
write('negative_count.vawt', b'vawt' + struct.pack('<ihh', 8, -3, 0) + table.tobytes())
write('huge.vawt', b'vawt' + struct.pack('<ihh', 0x7FFFFFFF, 0x7FFF, 0) + table.tobytes())
write('short_body.vawt', b'vawt' + struct.pack('<ihh', 8, 4, 0) + table.tobytes())
write('short_header.vawt', b'vawt' + struct.pack('<i', 8))
write('not_vawt.vawt', b'vawx' + struct.pack('<ihh', 8, 3, 0) + table.tobytes())
)";
}

// The fixture folder, made once per test program.
class WaveFiles {
public:
    static WaveFiles& Get()
    {
        static WaveFiles files;
        return files;
    }
    std::string Path(const std::string& name) const { return m_dir.File(name); }
    // The value of a "name key" line ("" when absent).
    const std::string& Value(const std::string& name, const std::string& key) const
    {
        static const std::string none;
        auto it = m_values.find(name + " " + key);
        return it == m_values.end() ? none : it->second;
    }
    std::vector<BYTE> Bytes(const std::string& name, const std::string& key = "data") const
    {
        return FromHex(Value(name, key));
    }
    std::vector<DWORD> Words(const std::string& name) const
    {
        std::vector<DWORD> words;
        std::istringstream in(Value(name, "f32"));
        std::string w;
        while (in >> w)
            words.push_back(DWORD(std::stoul(w, nullptr, 16)));
        return words;
    }

private:
    WaveFiles()
    {
        std::istringstream lines(zvtest::RunPython(FixtureScript(), {m_dir.Path()}));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string name, key, rest;
            fields >> name >> key;
            std::getline(fields, rest);
            m_values[name + " " + key] = rest.empty() ? rest : rest.substr(1);
        }
    }
    zvtest::TempDir m_dir;
    std::map<std::string, std::string> m_values;
};

inline std::vector<DWORD> BitsOf(const float* p, int count)
{
    std::vector<DWORD> words(size_t(count > 0 ? count : 0));
    if (count > 0)
        std::memcpy(words.data(), p, words.size() * 4);
    return words;
}

// Stands in for a wave memory reader: on a trigger at input 0 it takes the Mem (or every
// entry of the MemArray) its input answers, joining their user lists as the user protocol
// says; it logs triggers and releases, each release with the arena bytes in use at that
// moment, so a test sees that the buffer was still allocated when the user was told.
class CMemProbe : public CInstCustom, public CMemUser {
public:
    CMemProbe(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, bool array, std::vector<std::string>* log,
              const char* name)
        : CInstCustom(engine, parent, symbol, 0, 0), m_array(array), m_log(log), m_name(name)
    {
    }
    ~CMemProbe() override
    {
        for (CMem*& mem : m_held)
            ForgetMem(this, mem);
    }

    void L2R_TriggerId(int callId, short i) override
    {
        m_log->push_back(m_name + " trigger " + std::to_string(i));
        if (i != 0 || !m_follow)
            return;
        CConnIn* in = GetInput(0);
        std::vector<CMem*> now;
        if (m_array) {
            if (CMemArray* entries = in->R2L_GetMemArray(callId))
                now = *entries;
        } else {
            now.push_back(in->R2L_GetMem(callId));
        }
        // Leave what is no longer offered, join what is new.
        for (CMem*& mem : m_held)
            if (std::find(now.begin(), now.end(), mem) == now.end())
                ForgetMem(this, mem);
        for (CMem* mem : now) {
            if (mem && std::find(m_held.begin(), m_held.end(), mem) == m_held.end()) {
                CMem* slot = nullptr;
                FollowMem(this, slot, mem);
                m_held.push_back(slot);
            }
        }
        m_held.erase(std::remove(m_held.begin(), m_held.end(), nullptr), m_held.end());
    }

    void MemReleased(CMem* mem) override
    {
        auto it = std::find(m_held.begin(), m_held.end(), mem);
        m_log->push_back(m_name + (it == m_held.end() ? " told of another" : " told"));
        m_inUseWhenTold.push_back(ArenaBytesInUse());
        if (it != m_held.end())
            m_held.erase(it);
    }

    bool m_follow = true;
    std::vector<CMem*> m_held;
    std::vector<size_t> m_inUseWhenTold;

private:
    bool m_array;
    std::vector<std::string>* m_log;
    std::string m_name;
};

class WaveFixture : public ModuleFixture {
protected:
    WaveFixture()
        : sourceSymbol(MakeSymbol(970, {}, {{CT_STRING, 4, 1}, {CT_FLOAT, 4, 3}})),
          memSymbol(MakeSymbol(971, {{CT_MEM, 0, 1}}, {})),
          arraySymbol(MakeSymbol(972, {{CT_MEMARRAY, 0, 1}}, {})),
          sinkSymbol(MakeSymbol(973, {{CT_TRIGGER, 0, 1}, {CT_TRIGGER, 0, 2}, {CT_TRIGGER, 0, 3}, {CT_TRIGGER, 0, 4}},
                                {}))
    {
        engine.m_pCurrentModule = module;
    }
    // The components go before the log their probes write into.
    ~WaveFixture() override
    {
        delete module;
        module = nullptr;
    }

    template <class T>
    T* Make(int typeId)
    {
        CInstCustom* c = module->CreateInst(&engine, module, typeId, 2, 3);
        EXPECT_NE(c, nullptr) << "type " << typeId;
        if (c)
            Schematic().AddComponent(c);
        T* typed = dynamic_cast<T*>(c);
        EXPECT_NE(typed, nullptr) << "type " << typeId;
        return typed;
    }

    // A source answering a text (String output 0) and a number (Float output 1), linked into
    // input k of c from the given output.
    CRecorder* Feed(CInstCustom* c, int k, int pin)
    {
        auto* s = new CRecorder(&engine, module, sourceSymbol.get(), 0, 0);
        Schematic().AddComponent(s);
        Connect(s, pin, c, k);
        return s;
    }
    CRecorder* FeedPath(CInstCustom* c) { return Feed(c, 0, 0); }

    // A recorder whose inputs 0 .. outputs - 1 are linked from outputs 0 .. of c.
    CRecorder* Sink(CInstCustom* c)
    {
        auto* s = new CRecorder(&engine, module, sinkSymbol.get(), 0, 0);
        Schematic().AddComponent(s);
        for (int k = 0; k < c->GetOutputCount() && k < 4; k++)
            Connect(c, k, s, k);
        return s;
    }

    CMemProbe* Probe(CInstCustom* c, bool array, const char* name)
    {
        auto* p = new CMemProbe(&engine, module, array ? arraySymbol.get() : memSymbol.get(), array, &log, name);
        Schematic().AddComponent(p);
        Connect(c, 0, p, 0);
        return p;
    }

    // Triggers the component's input as a link would, with an id of the test's own.
    void Trigger(CInstCustom* c, int input) { c->L2R_TriggerId(++m_ids, short(input)); }
    int LastId() const { return m_ids; }

    static std::vector<std::string> Triggers(const CRecorder* sink)
    {
        std::vector<std::string> out;
        for (const std::string& s : sink->m_log)
            if (s.rfind("trigger", 0) == 0)
                out.push_back(s);
        return out;
    }

    static std::vector<int> TriggerIds(const CRecorder* sink)
    {
        std::vector<int> out;
        for (size_t k = 0; k < sink->m_log.size(); k++)
            if (sink->m_log[k].rfind("trigger", 0) == 0)
                out.push_back(sink->m_ids[k]);
        return out;
    }

    WaveFiles& files = WaveFiles::Get();
    std::unique_ptr<CSymbol> sourceSymbol, memSymbol, arraySymbol, sinkSymbol;
    std::vector<std::string> log;
    int m_ids = 5000000;
};

}  // namespace wavetest
