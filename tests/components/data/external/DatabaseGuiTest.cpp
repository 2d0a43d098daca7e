// The database components' error box, shown for real on the display: a DataBase whose reopen
// fails and a Query whose SQL fails, each deleted by work posted to the GUI thread while its box
// runs, the box then ended as OK. The box's return touches nothing of the component
// (AddressSanitizer reports any touch) and sends nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "platform/MessageBox.h"
#include "platform/window/App.h"
#include "tests/components/data/external/ExternalTestSupport.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

using namespace externaltest;

namespace {

class DatabaseGuiTest : public ExternalFixture {
protected:
    // A connect string that opens (SQLite makes the file at the connect).
    std::string Reachable() const { return "DRIVER=SQLite3;Database=" + dir + "/empty.db"; }
};

TEST_F(DatabaseGuiTest, DeletedWhileItsErrorBoxRunsItIsTouchedNoMore)
{
    NEED_GUI();
    // ready wires the component so that its trigger fails: the reopen of an open DataBase on a
    // driver nobody installed, a Query on a table its open connection lacks.
    struct Case {
        const char* name;
        int typeId;
        int trigger;
        std::function<void(CInstCustom*)> ready;
    };
    const Case cases[] = {
        {"DataBase", TypeId::DataBase, 1,
         [&](CInstCustom* db) {
             CRecorder* connect = Text(db, 0, Reachable());
             db->L2R_TriggerId(NewRequestId(), 1);
             ASSERT_TRUE(db->R2L_GetBoolean(NewRequestId(), 1));
             connect->m_stringAnswer = "DRIVER=NoSuchDriverHere;";
         }},
        {"Query", TypeId::Query, 2,
         [&](CInstCustom* query) {
             auto* db = Make<CInstDataBase>(TypeId::DataBase);
             Text(db, 0, Reachable());
             db->L2R_TriggerId(NewRequestId(), 1);
             ASSERT_TRUE(db->R2L_GetBoolean(NewRequestId(), 1));
             Connect(db, 0, query, 0);
             Text(query, 1, "SELECT nothing FROM nowhere");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In a module of its own, which goes as a closing design's modules go: deleted with what
        // it holds, which hears nothing of it (no trigger as its links go).
        auto* holder = Make<CInstModule>(TypeId::Module, 40, 40);
        CInstCustom* component = holder->CreateInst(&engine, holder, c.typeId, 2, 3);
        ASSERT_NE(component, nullptr);
        holder->GetSchematic()->AddComponent(component);
        c.ready(component);
        std::vector<CRecorder*> outputs;
        for (int k = 0; k < component->GetOutputCount(); ++k)
            outputs.push_back(Watch(component, k));
        bool deleted = false;
        zvtest::WhenShown(gui::App::IsMessageBoxShown, [&] {
            Schematic().RemoveComponent(holder);
            delete holder;
            deleted = true;
            gui::App::EndMessageBox(IDOK);
        });
        component->L2R_TriggerId(NewRequestId(), short(c.trigger));
        EXPECT_TRUE(deleted);
        EXPECT_FALSE(gui::App::IsMessageBoxShown());
        // Their logs hold the links' removal, and no trigger.
        for (CRecorder* out : outputs) {
            for (const std::string& entry : out->m_log)
                EXPECT_NE(entry.rfind("trigger", 0), 0u) << entry;
        }
    }
}

}  // namespace
