/*
 * Both functions check that the context is still mounted before asking it for a port, so an
 * operation that ends late drops its message.
 */
#include "features/lecture/presentation/lecture_snacks.h"

#include "core/router/routes.h"
#include "l10n/l10n.h"

namespace lecture_snacks {

void showText(const std::shared_ptr<ViewContext>& context, const QString& text) {
  if (context->mounted()) context->snacks()->showText(text);
}

void showKeyMissing(const std::shared_ptr<ViewContext>& context, const QString& text) {
  if (!context->mounted()) return;
  // The action captures the navigation port, so a tap does not go through the context again.
  const std::shared_ptr<NavPort> nav = context->nav();
  context->snacks()->show(SnackRequest{.text = text,
                                       .actionLabel = l10n::tr().goToSettings(),
                                       .onAction = [nav] { nav->push(routes::aiSettings()); },
                                       .pointsTo = routes::aiSettings()});
}

}  // namespace lecture_snacks
