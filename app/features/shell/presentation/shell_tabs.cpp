#include "features/shell/presentation/shell_tabs.h"

namespace shell_tabs {

int tabIndexFor(const QString& path) {
  // Plain prefix match: "/lectures/7" gives 1, while an unlisted path falls through to 0.
  for (int index = int(kTabs.size()) - 1; index >= 1; --index) {
    if (path.startsWith(QLatin1String(kTabs[index].path))) return index;
  }
  return 0;
}

}  // namespace shell_tabs
