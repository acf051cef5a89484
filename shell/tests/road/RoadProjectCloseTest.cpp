// The project's life cycle as a person meets it in the main window: a
// project made with the wizard takes watch expressions like an opened one.
#include "shell/tests/road/RoadFixture.h"

#include "panes/WatchTexts.h"

namespace {

namespace fs = std::filesystem;
using namespace road::commands;

class RoadProjectClose : public road::Road {
  protected:
    // The names of a watch pane's rows, top to bottom, as shown.
    std::vector<std::string> WatchNames(int pane) {
        std::vector<std::string> names;
        auto* watch = dynamic_cast<CDockBarWatch*>(frame->PaneAt(pane));
        if (!watch) return names;
        QAbstractItemModel* model = watch->GetView()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            names.push_back(model->index(r, 0).data().toString().toStdString());
        return names;
    }
    static std::string Prompt() { return kiv::GbkToUtf8(DockBarString(IDS_WATCH_PROMPT)); }
};

// A project made with the wizard: each watch pane has its prompt row, and
// P1 typed there and entered gives a row and a new prompt row below it.
TEST_F(RoadProjectClose, ANewProjectsWatchPanesTakeAnExpression) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_FALSE(NewProject(road::FreshFolder(scratch, "road-work"), "FRESH").empty());
    for (int pane = DOCKBAR_WATCH1; pane <= DOCKBAR_WATCH4; ++pane) {
        SCOPED_TRACE("watch pane " + std::to_string(pane - DOCKBAR_WATCH1 + 1));
        EXPECT_EQ(WatchNames(pane), std::vector<std::string>{Prompt()})
            << "the new project's list is not loaded";
        ASSERT_NO_FATAL_FAILURE(TypeWatch("P1", pane));
        EXPECT_EQ(WatchNames(pane), (std::vector<std::string>{"P1", Prompt()}));
    }
    Shot("project-new-watch");
}

} // namespace
