#pragma once

#include "shared/ports/view_context.h"

#include <QString>

#include <memory>

// The snack bars of the lecture page's operations, each shown only while the page is.
namespace lecture_snacks {

// A plain snack bar with the text.
void showText(const std::shared_ptr<ViewContext>& context, const QString& text);

// A snack bar that stays until dismissed, with the action "Go to settings" opening the AI settings; for
// the message of a missing AI key.
void showKeyMissing(const std::shared_ptr<ViewContext>& context, const QString& text);

}  // namespace lecture_snacks
