#pragma once

#include "shared/ports/view_context.h"

#include <QString>

// The snack bar of the account screens: the text for the standard time, red when `error` is set. It
// takes the place of the snack shown before it.
void showAccountSnack(const ViewContext& context, const QString& text, bool error = false);
