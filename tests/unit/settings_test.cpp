#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "log_capture.h"
#include "settings.h"
#include "platform/common/xdg_folders.h"

#include "child_probe.h"
#include "sandbox.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

const char DEFAULT_TEXT[] = R"({"idle_threshold_seconds": 30, "jiggle_interval": "random_5_15"})";

using testing::ScopedEnv;

// A fresh, empty folder per test, removed afterwards.
class SettingsFile : public ::testing::Test {
 protected:
  void write(const std::string& bytes) const {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string read() const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Names in the settings folder, to show no temporary file is left behind.
  std::set<std::string> folder_entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) names.insert(entry.path().filename().string());
    return names;
  }

  testing::TempDir temp{"tarnwick-settings"};
  fs::path dir = temp.path();
  fs::path path = dir / "Tarnwick" / "settings.json";
};

// ---- values and labels ----

TEST(SettingsValues, RecordDefaultsAndStoresWhatItIsGiven) {
  const Settings defaults;
  EXPECT_EQ(defaults.idle_threshold_seconds, 30);
  EXPECT_EQ(defaults.jiggle_interval, "random_5_15");
  const Settings chosen(120, "every_10");
  EXPECT_EQ(chosen.idle_threshold_seconds, 120);
  EXPECT_EQ(chosen.jiggle_interval, "every_10");
  const Settings unchecked(45, "nonsense");  // not validated
  EXPECT_EQ(unchecked, Settings(45, "nonsense"));
}

TEST(SettingsValues, LabelTablesMatchTheChoiceListsRowByRow) {
  const std::pair<const char*, int> idle_expected[] = {{"15 seconds", 15}, {"30 seconds", 30}, {"60 seconds", 60}, {"2 minutes", 120}};
  const std::pair<const char*, const char*> jiggle_expected[] = {
      {"Random 5\xe2\x80\x93" "15 seconds", "random_5_15"}, {"Every 10 seconds", "every_10"}, {"Every 30 seconds", "every_30"}};
  std::size_t row = 0;
  for (const auto& [label, seconds] : IDLE_LABELS) {
    EXPECT_EQ(label, idle_expected[row].first);
    EXPECT_EQ(seconds, idle_expected[row].second);
    EXPECT_EQ(seconds, IDLE_CHOICES[row]);
    EXPECT_EQ(idle_seconds_for(label), seconds);
    ++row;
  }
  EXPECT_EQ(row, 4u);
  row = 0;
  for (const auto& [label, word] : JIGGLE_LABELS) {
    EXPECT_EQ(label, jiggle_expected[row].first);
    EXPECT_EQ(word, jiggle_expected[row].second);
    EXPECT_EQ(word, JIGGLE_CHOICES[row]);
    EXPECT_EQ(jiggle_value_for(label), word);
    ++row;
  }
  EXPECT_EQ(row, 3u);
  EXPECT_EQ(DEFAULT_IDLE, 30);
  EXPECT_STREQ(DEFAULT_JIGGLE, "random_5_15");
}

TEST(SettingsValues, UnknownLabelsFailNamingTheLabelUnchanged) {
  const char* idle_bad[] = {"2 Minutes", "60 seconds ", " 15 seconds", "", "120"};
  for (const char* label : idle_bad) {
    try {
      idle_seconds_for(label);
      ADD_FAILURE() << "no error for " << label;
    } catch (const LookupError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Unknown idle label: ") + label);
    }
  }
  const char* jiggle_bad[] = {"Random 5-15 seconds", "every 10 seconds", "Every 30 seconds ", "every_10"};
  for (const char* label : jiggle_bad) {
    try {
      jiggle_value_for(label);
      ADD_FAILURE() << "no error for " << label;
    } catch (const LookupError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Unknown jiggle label: ") + label);
    }
  }
}

TEST(SettingsValues, FixedIntervalsWaitExactlyTheirSeconds) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(wait_seconds_for("every_10"), 10.0);
    EXPECT_EQ(wait_seconds_for("every_30"), 30.0);
  }
}

TEST(SettingsValues, OtherWordsWaitARandomTimeFromFiveToBelowFifteen) {
  for (const char* word : {"random_5_15", "", "Every_10", "nonsense"}) {
    std::set<double> seen;
    for (int i = 0; i < 200; ++i) {
      const double wait = wait_seconds_for(word);
      EXPECT_GE(wait, 5.0) << word;
      EXPECT_LT(wait, 15.0) << word;
      seen.insert(wait);
    }
    EXPECT_GT(seen.size(), 150u) << word;
  }
}

// Prints the first random waits of a fresh process.
const bool random_waits_probe = testing::register_probe("random_waits", [] {
  for (int i = 0; i < 4; ++i) std::printf("%.17g\n", wait_seconds_for("random_5_15"));
});

TEST(SettingsValues, RandomWaitsAreNotTheSameSequenceOnEveryRun) {
  (void)random_waits_probe;
  const std::string first = testing::run_probe("random_waits");
  const std::string second = testing::run_probe("random_waits");
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 4);
  EXPECT_NE(first, second);
}

TEST(SettingsValues, RandomWaitsMayBeDrawnFromSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> out_of_range{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        const double wait = wait_seconds_for("random_5_15");
        if (wait < 5.0 || wait >= 15.0) ++out_of_range;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(out_of_range.load(), 0);
}

// ---- locations ----

TEST(SettingsPaths, DefaultPathIsUnderHomesApplicationSupport) {
  ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(default_settings_path(), fs::path("/home/someone/Library/Application Support/Tarnwick/settings.json"));
}

TEST(SettingsPaths, WithoutHomeTheAccountsHomeIsUsed) {
  ScopedEnv home("HOME", nullptr);
  const fs::path p = default_settings_path();
  EXPECT_TRUE(p.is_absolute()) << p;
  EXPECT_EQ(p.filename(), "settings.json");
  EXPECT_EQ(p.parent_path().filename(), "Tarnwick");
}

TEST(SettingsPaths, XdgPathFollowsXdgConfigHomeWhenAbsolute) {
  ScopedEnv home("HOME", "/home/someone");
  struct Case { const char* xdg; const char* expected; };
  const Case cases[] = {
      {"/cfg", "/cfg/tarnwick/settings.json"},
      {nullptr, "/home/someone/.config/tarnwick/settings.json"},
      {"", "/home/someone/.config/tarnwick/settings.json"},
      {"relative/cfg", "/home/someone/.config/tarnwick/settings.json"},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(xdg_settings_path(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
  }
}

// ---- reading ----

TEST(SettingsData, EachMemberIsJudgedOnItsOwn) {
  struct Case { const char* idle; const char* jiggle; int want_idle; const char* want_jiggle; };
  const Case cases[] = {
      {"120", R"("every_10")", 120, "every_10"},
      {"30.0", R"("every_30")", 30, "every_30"},
      {"6e1", R"("every\u005f10")", 60, "every_10"},
      {"1.5e1", R"("random_5_15")", 15, "random_5_15"},
      {R"("60")", R"("every_10")", 30, "every_10"},
      {"45", R"("every_10")", 30, "every_10"},
      {"true", R"("every_10")", 30, "every_10"},
      {"null", R"("every_10")", 30, "every_10"},
      {"30.5", R"("every_10")", 30, "every_10"},
      {"-30", R"("every_10")", 30, "every_10"},
      {"1e400", R"("every_10")", 30, "every_10"},
      {"NaN", R"("every_10")", 30, "every_10"},
      {"Infinity", R"("every_10")", 30, "every_10"},
      {"-Infinity", R"("every_10")", 30, "every_10"},
      {"[60]", R"("every_10")", 30, "every_10"},
      {"{}", R"("every_10")", 30, "every_10"},
      {"99999999999999999999999999999999999999999999", R"("every_10")", 30, "every_10"},
      {"60", R"("EVERY_10")", 60, "random_5_15"},
      {"60", R"(" every_10")", 60, "random_5_15"},
      {"60", R"("every_10 ")", 60, "random_5_15"},
      {"60", "10", 60, "random_5_15"},
      {"60", "true", 60, "random_5_15"},
      {"60", "null", 60, "random_5_15"},
      {"60", R"(["every_10"])", 60, "random_5_15"},
      {"60", "NaN", 60, "random_5_15"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(R"({"idle_threshold_seconds": )") + c.idle + R"(, "jiggle_interval": )" + c.jiggle + "}";
    EXPECT_EQ(settings_from_data(parse_json(text)), Settings(c.want_idle, c.want_jiggle)) << text;
  }
  EXPECT_EQ(parse_idle(nullptr), 30);
  EXPECT_EQ(parse_jiggle(nullptr), "random_5_15");
  const std::string huge = R"({"idle_threshold_seconds": )" + std::string(10'000, '7') + R"(, "jiggle_interval": "every_30"})";
  EXPECT_EQ(settings_from_data(parse_json(huge)), Settings(30, "every_30"));
}

TEST(SettingsData, MissingMembersAndNonObjectsGiveDefaults) {
  struct Case { const char* text; Settings want; };
  const Case cases[] = {
      {R"({"idle_threshold_seconds": 15})", Settings(15, "random_5_15")},
      {R"({"jiggle_interval": "every_30"})", Settings(30, "every_30")},
      {R"({"Idle_Threshold_Seconds": 15, "jiggle_interval ": "every_30"})", Settings()},
      {R"({"idle_threshold_seconds": 15, "idle_threshold_seconds": 120})", Settings(120, "random_5_15")},
      {R"({"idle_threshold_seconds": 120, "idle_threshold_seconds": "x"})", Settings(30, "random_5_15")},
      {R"([{"idle_threshold_seconds": 15}])", Settings()},
      {"15", Settings()},
      {R"("every_10")", Settings()},
      {"true", Settings()},
      {"null", Settings()},
  };
  for (const auto& c : cases) EXPECT_EQ(settings_from_data(parse_json(c.text)), c.want) << c.text;
}

TEST_F(SettingsFile, MissingFileGivesDefaultsAndCreatesNothing) {
  EXPECT_EQ(load_settings(path), Settings());
  EXPECT_FALSE(fs::exists(path.parent_path()));
}

TEST_F(SettingsFile, BrokenFilesGiveBothDefaults) {
  const std::string good_members = R"("idle_threshold_seconds": 120, "jiggle_interval": "every_10")";
  const std::string cases[] = {
      "",
      "   \n",
      "{" + good_members,
      R"({"idle_threshold_seconds": 120, "jiggle_int)",
      "{" + good_members + "} x",
      "{" + good_members + "}{}",
      "\xef\xbb\xbf{" + good_members + "}",
      "{" + good_members + ", \"note\": \"caf\xe9\"}",  // Latin-1, not UTF-8
      "{" + good_members + ", \"note\": \"\xed\xa0\x80\"}",  // an encoded surrogate
      "{" + good_members + ",}",
      "{\"idle_threshold_seconds\": 030, \"jiggle_interval\": \"every_10\"}",
      "{\"idle_threshold_seconds\": +120, \"jiggle_interval\": \"every_10\"}",
      "{\"idle_threshold_seconds\": 120., \"jiggle_interval\": \"every_10\"}",
      "{\"idle_threshold_seconds\": 120, \"jiggle_interval\": \"every\t10\"}",
      "\f{" + good_members + "}",
      "{" + good_members + ", \"deep\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}",
      R"([120, "every_10"])",
      "120",
      R"("every_10")",
  };
  for (const std::string& bytes : cases) {
    write(bytes);
    EXPECT_EQ(load_settings(path), Settings()) << bytes.substr(0, 80);
  }
  // Sanity check: the same members in a well-formed file are read.
  write("\r\n\t {" + good_members + "} \n");
  EXPECT_EQ(load_settings(path), Settings(120, "every_10"));
}

TEST_F(SettingsFile, AFileFarLargerThanAnySettingsFileIsRefusedWithOneLogLine) {
  const std::string members = R"({"idle_threshold_seconds": 120, "jiggle_interval": "every_10", "pad": ")";
  testing::LogCapture log;
  // Just under the limit, everything but the two members is skipped; just over, nothing is read.
  for (const std::size_t size : {MAX_SETTINGS_BYTES, MAX_SETTINGS_BYTES + 1}) {
    write(members + std::string(size - members.size() - 2, 'x') + "\"}");
    ASSERT_EQ(fs::file_size(path), size);
    EXPECT_EQ(load_settings(path), size <= MAX_SETTINGS_BYTES ? Settings(120, "every_10") : Settings()) << size;
  }
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Settings file " + path.string() +
                                                     " is larger than 1 MiB; using the default settings."});
  // Skipped members are checked all the same: a bad one still makes the file bad.
  write(R"({"idle_threshold_seconds": 120, "jiggle_interval": "every_10", "pad": [1, 2,]})");
  EXPECT_EQ(load_settings(path), Settings());
}

TEST_F(SettingsFile, FolderAtThePathGivesDefaults) {
  fs::create_directories(path);
  EXPECT_EQ(load_settings(path), Settings());
}

TEST_F(SettingsFile, SavingTheDefaultsIntoAnEmptyHomeWritesExactly64Characters) {
  ScopedEnv home("HOME", dir.c_str());
  save_settings(Settings());
  const fs::path expected = dir / "Library" / "Application Support" / "Tarnwick" / "settings.json";
  ASSERT_TRUE(fs::is_regular_file(expected));
  path = expected;
  EXPECT_EQ(read(), DEFAULT_TEXT);
  EXPECT_EQ(read().size(), 64u);
  EXPECT_EQ(load_settings(), Settings());
  EXPECT_EQ(folder_entries(), std::set<std::string>{"settings.json"});
}

TEST_F(SettingsFile, WritesIdleFirstThenInterval) {
  save_settings(Settings(120, "every_10"), path);
  EXPECT_EQ(read(), R"({"idle_threshold_seconds": 120, "jiggle_interval": "every_10"})");
  EXPECT_EQ(settings_to_json(Settings(15, "every_30")), R"({"idle_threshold_seconds": 15, "jiggle_interval": "every_30"})");
}

TEST_F(SettingsFile, WritesWhateverTheRecordHoldsEscaped) {
  EXPECT_EQ(settings_to_json(Settings(-7, "a\"b\\c/d\te\xe2\x80\x93\xf0\x9f\x98\x80\x01")),
            R"({"idle_threshold_seconds": -7, "jiggle_interval": "a\"b\\c/d\te\u2013\ud83d\ude00\u0001"})");
}

TEST_F(SettingsFile, EveryCombinationSurvivesSaveAndLoad) {
  for (const int idle : IDLE_CHOICES) {
    for (const std::string_view jiggle : JIGGLE_CHOICES) {
      const Settings settings(idle, std::string(jiggle));
      save_settings(settings, path);
      EXPECT_EQ(load_settings(path), settings);
    }
  }
  EXPECT_EQ(folder_entries(), std::set<std::string>{"settings.json"});
}

TEST_F(SettingsFile, FractionalThresholdIsRewrittenAsAWholeNumber) {
  write(R"({"idle_threshold_seconds": 30.0, "jiggle_interval": "every_30"})");
  const Settings loaded = load_settings(path);
  EXPECT_EQ(loaded, Settings(30, "every_30"));
  save_settings(loaded, path);
  EXPECT_EQ(read(), R"({"idle_threshold_seconds": 30, "jiggle_interval": "every_30"})");
}

TEST_F(SettingsFile, ExtraMembersAreIgnoredAndGoneAfterTheNextSave) {
  write(R"({"version": 2, "idle_threshold_seconds": 60, "theme": {"dark": true}, "jiggle_interval": "every_10"})");
  const Settings loaded = load_settings(path);
  EXPECT_EQ(loaded, Settings(60, "every_10"));
  save_settings(loaded, path);
  EXPECT_EQ(read(), R"({"idle_threshold_seconds": 60, "jiggle_interval": "every_10"})");
}

TEST_F(SettingsFile, FailedSaveThrowsTheFileSystemErrorAndKeepsTheOldFile) {
  // A plain file where the settings folder must be.
  std::ofstream(dir / "Tarnwick") << "not a folder";
  EXPECT_THROW(save_settings(Settings(), path), std::filesystem::filesystem_error);
  EXPECT_TRUE(fs::is_regular_file(dir / "Tarnwick"));

  // A folder where the settings file must be: the rename fails, and the
  // temporary file is cleaned up.
  fs::remove(dir / "Tarnwick");
  fs::create_directories(path);
  try {
    save_settings(Settings(), path);
    ADD_FAILURE() << "save into a folder did not fail";
  } catch (const std::filesystem::filesystem_error& e) {
    EXPECT_NE(e.code().value(), 0);
    EXPECT_EQ(e.path1(), path);
  }
  EXPECT_EQ(folder_entries(), std::set<std::string>{"settings.json"});
  EXPECT_TRUE(fs::is_directory(path));

  // An earlier good file stays whole when a save fails before replacing it.
  fs::remove_all(dir / "Tarnwick");
  save_settings(Settings(120, "every_30"), path);
  const fs::path nested = dir / "Tarnwick" / "settings.json" / "inner" / "settings.json";
  EXPECT_THROW(save_settings(Settings(), nested), std::filesystem::filesystem_error);
  EXPECT_EQ(read(), R"({"idle_threshold_seconds": 120, "jiggle_interval": "every_30"})");
  EXPECT_EQ(load_settings(path), Settings(120, "every_30"));
  EXPECT_EQ(folder_entries(), std::set<std::string>{"settings.json"});
}

TEST_F(SettingsFile, WriteFailingHalfwayLeavesTheOldFileWhole) {
  save_settings(Settings(120, "every_30"), path);
  // Let the process write only a few bytes per file, as on a nearly full disk.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::optional<std::error_code> error;
  try {
    save_settings(Settings(15, "every_10"), path);
  } catch (const std::filesystem::filesystem_error& e) {
    error = e.code();
  }
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  ASSERT_TRUE(error.has_value()) << "save did not fail";
  EXPECT_EQ(*error, std::errc::file_too_large);
  EXPECT_EQ(read(), R"({"idle_threshold_seconds": 120, "jiggle_interval": "every_30"})");
  EXPECT_EQ(folder_entries(), std::set<std::string>{"settings.json"});
}

TEST_F(SettingsFile, SaveReplacesTheFileRatherThanWritingIntoIt) {
  save_settings(Settings(15, "every_10"), path);
  // A reader holding the old file keeps seeing whole old content.
  std::ifstream old_reader(path, std::ios::binary);
  save_settings(Settings(60, "every_30"), path);
  std::ostringstream old_content;
  old_content << old_reader.rdbuf();
  EXPECT_EQ(old_content.str(), R"({"idle_threshold_seconds": 15, "jiggle_interval": "every_10"})");
  EXPECT_EQ(load_settings(path), Settings(60, "every_30"));
}

}  // namespace
}  // namespace tarnwick
