#include "core/settings/placement_readers.h"

#include <gtest/gtest.h>

#include "core/settings/testing/settings_text.h"

namespace qm {
namespace {

using testing::BadMemberCase;
using testing::MemberCase;
using testing::unknown_value_warning;

std::string own_queue(const std::string& value) {
  return "queue window position " + value + " is none of its own, using the default";
}

const std::string kPlaces = "expected one of `above`, `below`, `leftTop`, `leftBottom`, `rightTop`, `rightBottom`";

TEST(PlacementReaders, QueuePopupSpotIsLenient) {
  auto place = [](QueuePlace p) { return [p](AppSettings& s) { s.queue_popup_spot = QueueSpotPlace{p}; }; };
  auto none = [](AppSettings&) {};
  const MemberCase cases[] = {
      {R"("queuePopupSpot": {"kind": "place", "place": "leftBottom"})", place(QueuePlace::LeftBottom), ""},
      {R"("queuePopupSpot": {"place": {"rightTop": null}, "kind": "place"})", place(QueuePlace::RightTop), ""},
      {R"("queuePopupSpot": {"kind": "place", "place": {"rightTop": {}}})", place(QueuePlace::RightTop), ""},
      {R"("queuePopupSpot": ["place", "below"])", place(QueuePlace::Below), ""},
      {R"("queuePopupSpot": {"kind": "place", "place": "above", "extra": [1]})", place(QueuePlace::Above), ""},
      {R"("queuePopupSpot": null)", none, ""},
      {R"("queuePopupSpot": {"kind": "place", "place": "LeftBottom"})", none,
       unknown_value_warning(R"({"kind":"place","place":"LeftBottom"})", "unknown variant `LeftBottom`, " + kPlaces)},
      {R"("queuePopupSpot": {"place": "above"})", none,
       unknown_value_warning(R"({"place":"above"})", "missing field `kind`")},
      {R"("queuePopupSpot": {"kind": "Place", "place": "above"})", none,
       unknown_value_warning(R"({"kind":"Place","place":"above"})", "unknown variant `Place`, expected `place` or `dragged`")},
      {R"("queuePopupSpot": {"kind": 0, "place": "above"})", none,
       unknown_value_warning(R"({"kind":0,"place":"above"})", "invalid type: integer `0`, expected variant identifier")},
      {R"("queuePopupSpot": "above")", none,
       unknown_value_warning(R"("above")", "invalid type: string \"above\", expected internally tagged enum QueuePopupSpot")},
      {R"("queuePopupSpot": {"kind": "place"})", none,
       unknown_value_warning(R"({"kind":"place"})", "missing field `place`")},
      {R"("queuePopupSpot": [])", none, unknown_value_warning("[]", "missing field `kind`")},
      {R"("queuePopupSpot": ["place"])", none,
       unknown_value_warning(R"(["place"])", "invalid length 0, expected struct variant QueuePopupSpot::Place with 1 element")},
      {R"("queuePopupSpot": ["dragged", ["start", 1]])", none,
       unknown_value_warning(R"(["dragged",["start",1]])",
               "invalid length 1, expected struct variant QueuePopupSpot::Dragged with 2 elements")},
      {R"("queuePopupSpot": {"kind": "dragged", "x": {"rule": "start", "dip": 12}, "y": {"rule": 3, "dip": -40}})",
       [](AppSettings& s) {
         s.queue_popup_spot = QueueSpotDragged{{PopupAxisRule::Start, 0, 12}, {PopupAxisRule::End, 0, -40}};
       },
       ""},
      {R"("queuePopupSpot": {"kind": "dragged", "x": ["after", 250], "y": ["end", 0]})",
       [](AppSettings& s) {
         s.queue_popup_spot = QueueSpotDragged{{PopupAxisRule::After, 250, 0}, {PopupAxisRule::End, 0, 0}};
       },
       ""},
      {R"("queuePopupSpot": {"kind": "dragged", "x": {"rule": "start", "dip": 12}, "y": {"rule": 4, "dip": 0}})", none,
       unknown_value_warning(R"({"kind":"dragged","x":{"rule":"start","dip":12},"y":{"rule":4,"dip":0}})",
               "invalid value: integer `4`, expected variant index 0 <= i < 4")},
      {R"("queuePopupSpot": {"kind": "dragged", "x": {"rule": "start", "dip": 12}, "y": {"rule": "before", "share": -1}})",
       none,
       unknown_value_warning(R"({"kind":"dragged","x":{"rule":"start","dip":12},"y":{"rule":"before","share":-1}})",
               "invalid value: integer `-1`, expected u32")},
      {R"("queuePopupSpot": {"kind": "dragged", "x": {"rule": "start", "dip": 12}})", none,
       unknown_value_warning(R"({"kind":"dragged","x":{"rule":"start","dip":12}})", "missing field `y`")},
      {R"("queuePopupSpot": {"kind": "dragged", "x": {"rule": "start", "share": 12}, "y": ["end", 0]})", none,
       unknown_value_warning(R"({"kind":"dragged","x":{"rule":"start","share":12},"y":["end",0]})", "missing field `dip`")},
      {R"("queuePopupSpot": {"kind": "dragged", "x": {"rule": 1.0, "share": 1}, "y": ["end", 0]})", none,
       unknown_value_warning(R"({"kind":"dragged","x":{"rule":1.0,"share":1},"y":["end",0]})",
               "invalid type: floating point `1.0`, expected variant identifier")},
      {R"("queuePopupSpot": {"kind": "dragged", "x": ["end", 0, 1], "y": ["end", 0]})", none,
       unknown_value_warning(R"({"kind":"dragged","x":["end",0,1],"y":["end",0]})",
               "invalid length 2, expected struct variant PopupAxisHold::End with 1 element")},
      // Inside a value taken whole, a repeated name keeps its later value.
      {R"("queuePopupSpot": {"kind": "dragged", "kind": "place", "place": "below"})", place(QueuePlace::Below), ""},
  };
  testing::check_member_cases(cases);
}

TEST(PlacementReaders, QueueOwnHoldIsLenient) {
  auto full = [](AppSettings& s) {
    s.queue_own_hold = QueueSpotHold{{AxisOrigin::End, 8, false}, {AxisOrigin::Start, 0, true}, true};
  };
  auto none = [](AppSettings&) {};
  const MemberCase cases[] = {
      {R"("queueOwnHold": {"x": {"from": "end", "dip": 8, "pastMargin": false},
          "y": {"from": "start", "dip": 0, "pastMargin": true}, "bottomEdge": true})", full, ""},
      {R"("queueOwnHold": [{"from": {"end": null}, "dip": 8, "pastMargin": false}, ["start", 0, true], true])", full, ""},
      {R"("queueOwnHold": null)", none, ""},
      {R"("queueOwnHold": {"x": {"from": "end", "dip": 8, "pastMargin": false},
          "y": {"from": "start", "dip": 0, "pastMargin": true}})", none,
       unknown_value_warning(R"({"x":{"from":"end","dip":8,"pastMargin":false},"y":{"from":"start","dip":0,"pastMargin":true}})",
               "missing field `bottomEdge`")},
      {R"("queueOwnHold": {"x": {"from": "end", "dip": 8.0, "pastMargin": false},
          "y": {"from": "start", "dip": 0, "pastMargin": true}, "bottomEdge": true})", none,
       unknown_value_warning(R"({"x":{"from":"end","dip":8.0,"pastMargin":false},"y":{"from":"start","dip":0,"pastMargin":true},"bottomEdge":true})",
               "invalid type: floating point `8.0`, expected i32")},
      {R"("queueOwnHold": {"x": {"from": "middle", "dip": 8, "pastMargin": false},
          "y": {"from": "start", "dip": 0, "pastMargin": true}, "bottomEdge": true})", none,
       unknown_value_warning(R"({"x":{"from":"middle","dip":8,"pastMargin":false},"y":{"from":"start","dip":0,"pastMargin":true},"bottomEdge":true})",
               "unknown variant `middle`, expected one of `start`, `center`, `end`")},
      {R"("queueOwnHold": {"x": {"from": 2, "dip": 8, "pastMargin": false},
          "y": {"from": "start", "dip": 0, "pastMargin": true}, "bottomEdge": true})", none,
       unknown_value_warning(R"({"x":{"from":2,"dip":8,"pastMargin":false},"y":{"from":"start","dip":0,"pastMargin":true},"bottomEdge":true})",
               "invalid type: integer `2`, expected string or map")},
      {R"("queueOwnHold": [["end", 8, false], ["start", 0, true]])", none,
       unknown_value_warning(R"([["end",8,false],["start",0,true]])", "invalid length 2, expected struct QueueSpotHold with 3 elements")},
      {R"("queueOwnHold": [["end", 8, false], ["start", 0, true], true, 1])", none,
       unknown_value_warning(R"([["end",8,false],["start",0,true],true,1])", "invalid length 4, expected fewer elements in array")},
      {R"("queueOwnHold": true)", none,
       unknown_value_warning("true", "invalid type: boolean `true`, expected struct QueueSpotHold")},
  };
  testing::check_member_cases(cases);
}

TEST(PlacementReaders, TheOwnQueueWindowNeedsAPositionOfItsOwn) {
  auto at = [](Placement p) { return [p](AppSettings& s) { s.queue_own_placement = p; }; };
  const MemberCase cases[] = {
      {R"("queueOwnPlacement": "custom")", at(Placement::Custom), ""},
      {R"("queueOwnPlacement": {"topLeft": null})", at(Placement::TopLeft), ""},
      {R"("queueOwnPlacement": "center")", at(Placement::Center), ""},
      {R"("queueOwnPlacement": "cursor")", at(Placement::BottomRight), own_queue("\"cursor\"")},
      {R"("queueOwnPlacement": "focus")", at(Placement::BottomRight), own_queue("\"focus\"")},
      {R"("queueOwnPlacement": "Center")", at(Placement::BottomRight), own_queue("\"Center\"")},
      {R"("queueOwnPlacement": {})", at(Placement::BottomRight), own_queue("{}")},
      {R"("queueOwnPlacement": null)", at(Placement::BottomRight), own_queue("null")},
  };
  testing::check_member_cases(cases);
}

TEST(PlacementReaders, WorkAreasAndMonitorsAreStrict) {
  auto position = [](SavedWorkArea area) {
    return [area](AppSettings& s) { s.custom_position = CustomPopupPosition{std::nullopt, "Main", area, 1, 2}; };
  };
  const MemberCase reads[] = {
      {R"("customPosition": {"monitor": "Main", "workArea": {"x": -1920, "y": 0, "width": 1920, "height": 1080},
          "dipX": 1, "dipY": 2})", position({-1920, 0, 1920, 1080}), ""},
      {R"("customPosition": {"monitor": "Main", "workArea": [-1920, 0, 1920, 1080], "dipX": 1, "dipY": 2})",
       position({-1920, 0, 1920, 1080}), ""},
      {R"("customPosition": {"monitor": "Main", "workArea": [0, 0, 0, -5], "dipX": 1, "dipY": 2})",
       position({0, 0, 0, -5}), ""},
      {R"("fixedMonitor": {"id": "M1"})", [](AppSettings& s) { s.fixed_monitor = SavedMonitor{"M1", "", false}; }, ""},
      {R"("fixedMonitor": ["M1"])", [](AppSettings& s) { s.fixed_monitor = SavedMonitor{"M1", "", false}; }, ""},
      {R"("queueOwnFixedMonitor": ["M1", "Main", true])",
       [](AppSettings& s) { s.queue_own_fixed_monitor = SavedMonitor{"M1", "Main", true}; }, ""},
      {R"("fixedMonitor": null)", [](AppSettings&) {}, ""},
  };
  testing::check_member_cases(reads);
  const BadMemberCase bad[] = {
      {R"("customPosition": {"monitor": "M", "workArea": {"x": 0, "y": 0, "width": 1920.0, "height": 1080}, "dipX": 1, "dipY": 2})",
       "invalid type: floating point `1920.0`, expected i32 at line 1 column 80"},
      {R"("customPosition": {"monitor": "M", "workArea": [0, 0, 1920], "dipX": 1, "dipY": 2})",
       "invalid length 3, expected struct SavedWorkArea with 4 elements at line 1 column 60"},
      {R"("customPosition": {"monitor": "M", "workArea": {"x": 0, "y": 0, "width": 1920}, "dipX": 1, "dipY": 2})",
       "missing field `height` at line 1 column 79"},
      {R"("customPosition": {"monitor": "M", "workArea": null, "dipX": 1, "dipY": 2})",
       "invalid type: null, expected struct SavedWorkArea at line 1 column 52"},
      {R"("fixedMonitor": {"name": "Main", "internal": true})", "missing field `id` at line 1 column 51"},
      {R"("fixedMonitor": {"id": "M1", "name": null})", "invalid type: null, expected a string at line 1 column 42"},
      {R"("fixedMonitor": [])", "invalid length 0, expected struct SavedMonitor with 3 elements at line 1 column 19"},
      {R"("fixedMonitor": ["M1", "Main", true, 1])", "trailing characters at line 1 column 39"},
      {R"("queueOwnFixedMonitor": "M1")", "invalid type: string \"M1\", expected struct SavedMonitor at line 1 column 29"},
  };
  testing::check_bad_member_cases(bad);

  // Read straight from the text, a work area cannot repeat a name.
  auto repeated = testing::settings_from_text(
      R"({"customPosition": {"monitor": "M", "workArea": {"x": 0, "x": 1, "y": 0, "width": 1, "height": 1}, "dipX": 1, "dipY": 2}})");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error(), "duplicate field `x` at line 1 column 60");
}

}  // namespace
}  // namespace qm
