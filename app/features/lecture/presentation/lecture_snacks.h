#pragma once

#include "shared/ports/view_context.h"

#include <QString>

#include <memory>

// The snack bars of the lecture page's operations, each shown only while the page is.
namespace lecture_snacks {

// A plain snack bar with the text.
void showText(const std::shared_ptr<ViewContext>& context, const QString& text);

// A snack bar with the action "Go to settings" opening the AI settings, for the message of a missing AI
// key: timed like the others (long enough to reach its button), and gone once the AI settings show.
void showKeyMissing(const std::shared_ptr<ViewContext>& context, const QString& text);

}  // namespace lecture_snacks
