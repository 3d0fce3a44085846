// Where a scroll view moves to show an item reached with Tab: not at all while the item is in view or the
// view is not laid out, else by the least amount, with the margin on the side it moves to, within bounds.

#include "shared/widgets/scroll_into_view.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using scroll_into_view::View;

struct Case {
  const char* what;
  View view;
  qreal top;
  qreal bottom;
  qreal margin;
  std::optional<qreal> contentY;
};

TEST(ScrollIntoViewTest, MovesByTheLeastAmountWithinBounds) {
  // A view 300 high over content from 0 to 1000 (most 700), now at 200.
  const View view{200, 300, 0, 700};
  const Case cases[] = {
      {"in view", view, 250, 300, 16, std::nullopt},
      {"exactly filling the view", view, 200, 500, 16, std::nullopt},
      {"above: its top with the margin", view, 150, 190, 16, 134},
      {"below: its bottom with the margin", view, 520, 560, 16, 276},
      {"partly above", view, 190, 260, 0, 190},
      {"partly below", view, 480, 520, 0, 220},
      {"near the start: not before the least position", view, 8, 40, 16, 0},
      {"near the end: not past the most position", view, 950, 995, 16, 700},
      {"a list with a top margin starts before 0", View{100, 300, -16, 700}, 0, 40, 16, -16},
      {"content shorter than the view: the most is the least", View{0, 300, 0, -100}, 320, 360, 16, 0},
      {"a view not laid out moves nothing", View{200, 0, 0, 700}, 0, 40, 16, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(scroll_into_view::contentYShowing(c.view, c.top, c.bottom, c.margin), c.contentY);
  }
}

}  // namespace
