#include "autostart_manager.h"
#include "platform/common/xdg_autostart.h"
#include "platform/common/xdg_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "error_words.h"
#include "log_capture.h"
#include "platform/fake/fake_system.h"
#include "sandbox.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

const std::string ADD =
    R"(tell application "System Events" to make login item at end with properties {path:"/Applications/Tarnwick.app", hidden:false})";
const std::string REMOVE = R"(tell application "System Events" to delete login item "Tarnwick")";
const std::string ASK = R"(tell application "System Events" to exists login item "Tarnwick")";

const std::string OSASCRIPT_TOOL = "/usr/bin/osascript";

/// The fake backend's process runner, on an event log of its own.
struct Runner : fake::FakeProcessRunner {
  Runner() : FakeProcessRunner(std::make_shared<fake::FakeEventLog>()) {}
};

std::string failure_line(const std::string& command, int status) {
  return "ERROR Failed to run AppleScript: Command '/usr/bin/osascript -e " + command +
         "' returned non-zero exit status " + std::to_string(status) + ".";
}

TEST(AutostartCommands, AreTheExactSystemEventsCommands) {
  Runner runner;
  AutostartManager manager(runner);
  EXPECT_EQ(manager.app_path, "/Applications/Tarnwick.app");
  EXPECT_EQ(manager.add_command(), ADD);
  EXPECT_EQ(manager.remove_command(), REMOVE);
  EXPECT_EQ(manager.ask_command(), ASK);
}

TEST(AutostartCommands, PathCannotEndTheAppleScriptString) {
  Runner runner;
  AutostartManager manager(runner);
  manager.app_path = R"(/tmp/x", hidden:true} & do shell script "id)";
  EXPECT_EQ(manager.add_command(),
            R"(tell application "System Events" to make login item at end with properties {path:"/tmp/x\", hidden:true} & do shell script \"id", hidden:false})");
}

TEST(AutostartAsk, AnswersTrueOnlyForTrimmedTrue) {
  struct Case {
    std::string out;
    int status;
    bool enabled;
  };
  const Case cases[] = {
      {"true\n", 0, true}, {"false", 0, false}, {"  true  ", 0, true}, {"\ttrue\r\n", 0, true},
      {"TRUE", 0, false},  {"", 0, false},      {"true\n", 1, false},
  };
  for (const auto& c : cases) {
    testing::LogCapture log;
    Runner runner;
    runner.script(OSASCRIPT_TOOL, {c.status, c.out, ""});
    AutostartManager manager(runner);
    EXPECT_EQ(manager.is_autostart_enabled(), c.enabled) << '"' << c.out << "\" status " << c.status;
    ASSERT_EQ(runner.runs().size(), 1u);
    EXPECT_EQ(runner.runs()[0].program, "/usr/bin/osascript");
    EXPECT_EQ(runner.runs()[0].args, (std::vector<std::string>{"-e", ASK}));
    EXPECT_TRUE(runner.runs()[0].capture);
    const std::vector<std::string> expected =
        c.status == 0 ? std::vector<std::string>{} : std::vector<std::string>{failure_line(ASK, c.status)};
    EXPECT_EQ(log.lines(), expected);
  }
}

TEST(AutostartAsk, ToolThatCannotStartAnswersFalse) {
  testing::LogCapture log;
  Runner runner;
  runner.fail_to_start(OSASCRIPT_TOOL);
  AutostartManager manager(runner);
  EXPECT_FALSE(manager.is_autostart_enabled());
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "ERROR Failed to run AppleScript: Cannot start /usr/bin/osascript: No such file or directory"});
}

// A failed command is logged as before and then reaches the caller: System
// Events made no change, and nothing may say it did.
TEST(AutostartChange, RunsTheCommandAndAFailedCommandReachesTheCaller) {
  struct Case {
    bool enable;
    int status;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {true, 0, {"INFO Autostart enabled."}},
      {true, 1, {failure_line(ADD, 1)}},
      {false, 0, {"INFO Autostart disabled."}},
      {false, 1, {failure_line(REMOVE, 1)}},
  };
  for (const auto& c : cases) {
    testing::LogCapture log;
    Runner runner;
    runner.script(OSASCRIPT_TOOL, {c.status, "ignored", ""});
    AutostartManager manager(runner);
    try {
      c.enable ? manager.enable_autostart() : manager.disable_autostart();
      EXPECT_EQ(c.status, 0) << "a failed command passed for a success";
    } catch (const ExplainedError& error) {
      EXPECT_NE(c.status, 0);
      EXPECT_EQ(error.reason(), "System Events did not make the change (osascript ended with status 1)");
    }
    ASSERT_EQ(runner.runs().size(), 1u);
    EXPECT_EQ(runner.runs()[0].args, (std::vector<std::string>{"-e", c.enable ? ADD : REMOVE}));
    EXPECT_FALSE(runner.runs()[0].capture);
    EXPECT_EQ(log.lines(), c.lines);
  }
}

TEST(AutostartChange, ToolThatCannotStartReachesTheCaller) {
  testing::LogCapture log;
  Runner runner;
  runner.fail_to_start(OSASCRIPT_TOOL);
  AutostartManager manager(runner);
  for (const bool enable : {true, false}) {
    try {
      enable ? manager.enable_autostart() : manager.disable_autostart();
      ADD_FAILURE() << "a tool that cannot start passed for a success";
    } catch (const ExplainedError& error) {
      EXPECT_EQ(error.reason(), "osascript could not be started");
      EXPECT_STREQ(error.what(), "Cannot start /usr/bin/osascript: No such file or directory") << "the log keeps the text";
    }
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST(AutostartRun, ReturnsOutputOnlyWhenCapturingAndSucceeding) {
  Runner runner;
  runner.script(OSASCRIPT_TOOL, {0, "out\n", "err"});
  AutostartManager manager(runner);
  EXPECT_EQ(manager._run_osascript("x", true), "out\n");
  EXPECT_EQ(manager._run_osascript("x"), "");
  runner.script(OSASCRIPT_TOOL, {2, "out\n", "err"});
  testing::LogCapture log;
  EXPECT_EQ(manager._run_osascript("x", true), "");
  EXPECT_EQ(log.lines(), std::vector<std::string>{failure_line("x", 2)});
}

// --- XDG autostart entry ---

using testing::ScopedEnv;

class XdgAutostart : public ::testing::Test {
 protected:
  std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  testing::TempDir temp{"tarnwick-xdg"};
  fs::path root = temp.path();
};

TEST_F(XdgAutostart, PathFollowsXdgConfigHomeOrFallsBackToDotConfig) {
  ScopedEnv home("HOME", (root / "home").string());
  const fs::path fallback = root / "home" / ".config" / "autostart" / "tarnwick.desktop";
  struct Case {
    std::optional<std::string> xdg;
    fs::path expected;
  };
  const Case cases[] = {
      {(root / "cfg").string(), root / "cfg" / "autostart" / "tarnwick.desktop"},
      {std::nullopt, fallback},
      {"", fallback},
      {"relative/cfg", fallback},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(xdg_autostart_path(), c.expected) << c.xdg.value_or("(unset)");
  }
}

TEST_F(XdgAutostart, EnableWritesTheEntryDisableRemovesIt) {
  ScopedEnv xdg("XDG_CONFIG_HOME", (root / "cfg").string());
  testing::LogCapture log;
  XdgAutostartManager manager(xdg_autostart_path(), "/usr/bin/tarnwick");
  EXPECT_FALSE(manager.is_autostart_enabled());

  manager.enable_autostart();
  EXPECT_TRUE(manager.is_autostart_enabled());
  EXPECT_EQ(read(manager.entry_path()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Tarnwick\n"
            "Comment=Keeps your login session awake\n"
            "Exec=/usr/bin/tarnwick\n"
            "Icon=tarnwick\n"
            "Terminal=false\n"
            "NoDisplay=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(manager.entry_path().parent_path())) files.push_back(entry.path());
  EXPECT_EQ(files, std::vector<fs::path>{manager.entry_path()}) << "no temporary file is left behind";

  manager.enable_autostart();  // rewriting an existing entry is fine
  EXPECT_TRUE(manager.is_autostart_enabled());

  manager.disable_autostart();
  EXPECT_FALSE(fs::exists(manager.entry_path()));
  EXPECT_FALSE(manager.is_autostart_enabled());
  EXPECT_NO_THROW(manager.disable_autostart()) << "a missing entry is fine";
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"INFO Autostart enabled.", "INFO Autostart enabled.",
                                                   "INFO Autostart disabled.", "INFO Autostart disabled."}));
}

TEST_F(XdgAutostart, SwitchedOffOrNonRegularEntriesAreNotEnabled) {
  const fs::path entry = root / "autostart" / "tarnwick.desktop";
  XdgAutostartManager manager(entry, "/usr/bin/tarnwick");
  struct Case {
    std::string text;
    bool enabled;
  };
  const Case cases[] = {
      {"[Desktop Entry]\nType=Application\nHidden=true\n", false},
      {"[Desktop Entry]\nHidden = true\n", false},
      {"[Desktop Entry]\nHidden=false\n", true},
      {"[Desktop Entry]\nHidden=1\n", false},
      {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled = 0\r\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Entry]\nExec=x\n[Other Group]\nX-GNOME-Autostart-enabled=false\n", true},
      {"[Desktop Entry]\nExec=x\n[Other Group]\nHidden=true\n", true},
      {"", true},
  };
  fs::create_directories(entry.parent_path());
  for (const auto& c : cases) {
    std::ofstream(entry) << c.text;
    EXPECT_EQ(manager.is_autostart_enabled(), c.enabled) << c.text;
  }
  fs::remove(entry);
  fs::create_directory(entry);
  EXPECT_FALSE(manager.is_autostart_enabled()) << "a directory is no entry";
}

// GNOME's tools switch an entry off in place; choosing Start at Login switches
// it on in place, every other line kept, and no second entry appears.
TEST_F(XdgAutostart, EnableSwitchesOnAnEntryTheUserSwitchedOff) {
  const fs::path entry = root / "autostart" / "tarnwick.desktop";
  fs::create_directories(entry.parent_path());
  const std::string head =
      "# edited by hand\n[Desktop Entry]\nType=Application\nName=Tarnwick\nExec=/opt/tarnwick --quiet\n";
  struct Case {
    std::string off, on;
  };
  const Case cases[] = {
      {head + "X-GNOME-Autostart-enabled=false\n[Extra]\nHidden=true\n",
       head + "X-GNOME-Autostart-enabled=true\n[Extra]\nHidden=true\n"},
      {head + "Hidden=true\nX-GNOME-Autostart-enabled = false\n", head + "Hidden=false\nX-GNOME-Autostart-enabled=true\n"},
  };
  for (const auto& c : cases) {
    std::ofstream(entry) << c.off;
    XdgAutostartManager manager(entry, "/usr/bin/tarnwick");
    ASSERT_FALSE(manager.is_autostart_enabled()) << c.off;
    manager.enable_autostart();
    EXPECT_TRUE(manager.is_autostart_enabled());
    EXPECT_EQ(read(entry), c.on);
    EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()), 1) << "one entry";
  }
}

TEST_F(XdgAutostart, EnableFailsWhenTheFolderCannotBeMade) {
  std::ofstream(root / "file") << "x";
  testing::LogCapture log;
  XdgAutostartManager manager(root / "file" / "autostart" / "tarnwick.desktop", "/usr/bin/tarnwick");
  EXPECT_ANY_THROW(manager.enable_autostart());
  EXPECT_TRUE(log.lines().empty());
}

TEST(XdgExec, ProgramPathIsQuotedAndEscapedAsOneArgument) {
  struct Case {
    std::string program;
    std::string exec;
  };
  const Case cases[] = {
      {"/usr/bin/tarnwick", "/usr/bin/tarnwick"},
      {"/opt/My App/tarnwick", "\"/opt/My App/tarnwick\""},
      {"/opt/100%/tarnwick", "/opt/100%%/tarnwick"},
      {"/opt/$x/tarnwick", R"("/opt/\\$x/tarnwick")"},
      {R"(/opt/a"b/tarnwick)", R"("/opt/a\\"b/tarnwick")"},
      {R"(/opt/a\b/tarnwick)", R"("/opt/a\\\\b/tarnwick")"},
      {"/opt/a`b;c/tarnwick", R"("/opt/a\\`b;c/tarnwick")"},
      {"/opt/a\nb", R"("/opt/a\nb")"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_value(c.program), c.exec) << c.program;
  EXPECT_THROW(desktop_exec_value(std::string("/opt/a\x01") + "b"), std::invalid_argument);
}

}  // namespace
}  // namespace tarnwick
