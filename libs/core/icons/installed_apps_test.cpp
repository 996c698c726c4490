#include "core/icons/installed_apps.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(InstalledApps, CollectRefusesWhatIsNoProgram) {
  const struct {
    std::string name;
    std::string path;
    std::optional<InstalledApp> app;
  } cases[] = {
      {"  Notepad ", " C:\\Windows\\notepad.exe ", InstalledApp{"Notepad", "notepad", " C:\\Windows\\notepad.exe "}},
      {"Paint", "C:/Windows/MSPaint.EXE", InstalledApp{"Paint", "MSPaint", "C:/Windows/MSPaint.EXE"}},
      {"Helpdesk Tool", "C:\\Apps\\desk.exe", InstalledApp{"Helpdesk Tool", "desk", "C:\\Apps\\desk.exe"}},
      {"Uninstall Foo", "C:\\Foo\\foo-setup.exe", std::nullopt},
      {"Foo", "C:\\Foo\\unins000.exe", std::nullopt},
      {"Foo", "C:\\Foo\\unins.exe", std::nullopt},
      {"Uninvited", "C:\\x\\uninvited.exe", InstalledApp{"Uninvited", "uninvited", "C:\\x\\uninvited.exe"}},
      {"Foo Readme", "C:\\Foo\\foo.exe", std::nullopt},
      {"Foo read me first", "C:\\Foo\\foo.exe", std::nullopt},
      {"Foo Handbuch", "C:\\Foo\\foo.exe", std::nullopt},
      {"Foo (Help)", "C:\\Foo\\foo.exe", std::nullopt},
      {"Foo\u00a0Hilfe", "C:\\Foo\\foo.exe", std::nullopt},
      {"Foo Deinstallation", "C:\\Foo\\foo.exe", std::nullopt},
      {"Foo Documentation", "C:\\Foo\\foo.exe", std::nullopt},
      {"Foo Manual.pdf", "C:\\Foo\\manual.pdf", std::nullopt},
      {"Foo", "C:\\Foo\\.exe", std::nullopt},
      {"   ", "C:\\Foo\\foo.exe", std::nullopt},
      {"Quillmere", "C:\\Program Files\\Quillmere\\Quillmere.exe", std::nullopt},
      {"Frame host", "C:\\Windows\\ApplicationFrameHost.exe", std::nullopt},
      {"Something", "C:\\x\\unknown.exe", std::nullopt},
      {"Caf\u00e9 Hilfeleistung", "C:\\Cafe\\cafe.exe", InstalledApp{"Caf\u00e9 Hilfeleistung", "cafe", "C:\\Cafe\\cafe.exe"}},
  };
  for (const auto& c : cases) EXPECT_EQ(installed_apps_collect({c.name, c.path}), c.app) << c.name << " " << c.path;
}

TEST(InstalledApps, ScanKeepsOneEntryPerProgramOrderedByName) {
  const std::vector<StartMenuEntry> entries = {
      {"Zeta Writer", "C:\\Zeta\\zeta.exe"},
      {"The Text Editor", "C:\\Edit\\edit.exe"},
      {"Edit", "C:\\Edit\\edit.exe"},
      {"Zeta", "C:\\Zeta\\ZETA.exe"},
      {"alpha", "C:\\Alpha\\alpha.exe"},
      {"Alph Studio Suite", "C:\\Alph\\alph.exe"},
      {"Alpha", "C:\\Alph\\alph.exe"},
      {"Readme", "C:\\Docs\\readme.exe"},
      {"Beta Player", "C:\\Beta\\player.exe"},
      {"Beta Player Pro", "C:\\Beta\\player.exe"},
  };
  std::vector<std::string> names;
  for (const auto& app : installed_apps_scan(entries)) names.push_back(app.name + "=" + app.process);
  // "Zeta" beats "Zeta Writer" (both name their executable, the shorter wins); "Alpha" is a name
  // already taken, yet it still claims alph.exe, so "Alph Studio Suite" goes too.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha=alpha", "Beta Player=player", "Edit=edit", "Zeta=ZETA"}));
  EXPECT_TRUE(installed_apps_scan({}).empty());
}

TEST(InstalledApps, ListSkipsOfferedProgramsByNameOrProcess) {
  const std::vector<InstalledApp> installed = {
      {"Calculator", "calc", "C:\\calc.exe"}, {"Notepad", "notepad", "C:\\notepad.exe"},
      {"Paint", "mspaint", "C:\\mspaint.exe"}, {"Stra\u00dfe", "strasse", "C:\\strasse.exe"}};
  const std::vector<OfferedApp> offered = {{"CALCULATOR", std::nullopt}, {"Editor", std::string("NotePad")},
                                           {"STRASSE", std::nullopt}};
  EXPECT_EQ(installed_apps_list(installed, offered),
            (std::vector<InstalledAppEntry>{{"Paint", "mspaint", std::string("paint")},
                                            {"Stra\u00dfe", "strasse", std::string("stra\u00dfe")}}));
}

TEST(InstalledApps, KnownAppNames) {
  const struct {
    std::optional<std::string_view> name;
    bool known;
  } cases[] = {{std::nullopt, false}, {"", false},       {"  ", false},         {"unknown", false},
               {" UnKnown ", false},  {"unknown.exe", true}, {"Notepad", true}, {"unknowns", true}};
  for (const auto& c : cases) EXPECT_EQ(is_known_app_name(c.name), c.known) << c.name.value_or("<none>");
}

}  // namespace
}  // namespace qm
