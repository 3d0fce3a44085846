/*
 * Shows a text through the context's snack port, styled by the error flag.
 */
#include "features/account/widgets/account_snack.h"

void showAccountSnack(const ViewContext& context, const QString& text, bool error) {
  context.snacks()->show(SnackRequest{
      .text = text, .duration = SnackDuration::standard, .style = error ? SnackStyle::error : SnackStyle::plain});
}
