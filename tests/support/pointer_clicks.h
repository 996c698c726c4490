#pragma once

namespace qm::testing {

// Moves the pointer of the display DISPLAY names to (x, y) and clicks `button` there `count`
// times, sent as one batch through the XTEST extension and waited for: the server dates the
// presses within a moment of each other, so two clicks are a double click however late a loaded
// machine runs the test between them. False when the display or its XTEST extension is missing.
bool click_at(int x, int y, unsigned int button, int count = 1);

}  // namespace qm::testing
