#include "core/capture/target_matching.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using namespace std::chrono;

AssignmentTarget app(std::string name, std::optional<std::string> process = std::nullopt) {
  return {AssignmentTarget::App{std::move(name), std::move(process), std::nullopt}};
}
AssignmentTarget site(std::string domain) { return {AssignmentTarget::Site{std::move(domain)}}; }
StoredAssignment entry(AssignmentTarget target, std::optional<TransformId> quick = std::nullopt,
                       std::optional<Schedule> schedule = std::nullopt) {
  return {Id::random_v4(), std::move(target), std::move(schedule), quick};
}

TargetContext context(std::optional<std::string> site_host = std::nullopt) {
  TargetContext c;
  c.site = std::move(site_host);
  c.app_name = "Notepad";
  c.process_name = "Notepad";
  c.site_applies = true;
  c.fields_apply = true;
  return c;
}

TEST(TargetMatchesContext, FoldsProgramNamesAndMatchesSubdomains) {
  const struct {
    AssignmentTarget target;
    TargetContext context;
    bool applies;
  } rows[] = {
      {app("notepad.exe"), context(), true},
      {app("  ", "NOTEPAD"), context(), true},
      {app("word"), context(), false},
      {site("example.org"), context("Mail.Example.ORG"), true},
      {site("example.org"), context("badexample.org"), false},
      {site("example.org"), [] {
         TargetContext c = context("example.org");
         c.site_applies = false;
         return c;
       }(), false},
  };
  for (const auto& row : rows) EXPECT_EQ(target_matches_context(row.target, row.context), row.applies);
}

TEST(AssignmentTargetForApp, GivesTheSiteWithADotOrTheProgram) {
  EXPECT_EQ(assignment_target_for_app(context("intranet")), std::nullopt);
  EXPECT_EQ(assignment_target_for_app(context("www.Example.org")), site("example.org"));
  EXPECT_EQ(assignment_target_for_app(context()), app("Notepad", "Notepad"));
  TargetContext hosted = context();
  hosted.process_name = "ApplicationFrameHost";
  EXPECT_EQ(assignment_target_for_app(hosted), std::nullopt);
}

TEST(AssignmentTargetNew, AnswersNothingWhenTheClipIsAssignedHereAlready) {
  const std::vector<StoredAssignment> entries = {entry(app("notepad"))};
  EXPECT_EQ(assignment_target_new(entries, context(), site("example.org")), std::nullopt);
  auto added = assignment_target_new(entries, context("example.org"), site("other.org"));
  EXPECT_EQ(added, std::nullopt);
  TargetContext elsewhere = context("shop.example");
  elsewhere.app_name = elsewhere.process_name = "firefox";
  added = assignment_target_new(entries, elsewhere, site("shop.example"));
  ASSERT_TRUE(added);
  ASSERT_EQ(added->size(), 2u);
  EXPECT_EQ(added->back().target, site("shop.example"));
}

TEST(AssignmentTargetsMerge, PutsRemovedEntriesBackInPositionOrder) {
  const std::vector<StoredAssignment> entries = {entry(app("a")), entry(app("b"))};
  const std::vector<PositionedEntry> removed = {{entry(app("late")), 5}, {entry(app("first")), 0},
                                                {entry(app("a")), 1}};
  auto merged = assignment_targets_merge(entries, removed);
  ASSERT_EQ(merged.size(), 4u);
  EXPECT_EQ(merged[0].target, app("first"));
  EXPECT_EQ(merged[3].target, app("late"));
}

TEST(QuickTransformForContext, HonoursTheScheduleHours) {
  const year_month_day monday{year(2024), month(5), day(6)};
  Schedule office{{Weekday::Mon}, TimeWindow{8 * 60, 18 * 60}, false};
  const std::vector<StoredAssignment> entries = {entry(app("notepad"), TransformId::Upper, office),
                                                 entry(app("notepad"), TransformId::Lower)};
  EXPECT_EQ(quick_transform_for_context(entries, context(), monday, 9 * 3600), TransformId::Upper);
  EXPECT_EQ(quick_transform_for_context(entries, context(), monday, 23 * 3600 + 59 * 60), TransformId::Lower);
  office.remind = true;
  EXPECT_EQ(schedule_day_time_match(office, monday, 8 * 3600), monday);
  EXPECT_EQ(schedule_day_time_match(office, monday, 7 * 3600), std::nullopt);
  EXPECT_EQ(schedule_day_time_match(office, year_month_day{year(2024), month(5), day(7)}, 9 * 3600), std::nullopt);
}

TEST(AssignmentTargetsFilter, ListsSitesThenProgramsOnce) {
  const std::vector<StoredAssignment> entries = {entry(site("example.org")), entry(app("Notepad")),
                                                 entry(app("NOTEPAD"))};
  EXPECT_EQ(assignment_targets_filter(entries, context("example.org")),
            (std::vector<std::string>{"example.org", "Notepad"}));
  const Id due = Id::random_v4();
  const std::vector<DueRow> rows = {{true, 0, Id::random_v4()}, {true, 2, due}, {false, 3, Id::random_v4()}};
  EXPECT_EQ(collect_due_ids(rows), (std::vector<Id>{due}));
}

}  // namespace
}  // namespace qm
