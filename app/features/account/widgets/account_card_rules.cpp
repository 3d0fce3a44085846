/*
 * Derives the card's texts from the optional member alone, without any state, so each call can be
 * repeated freely.
 */
#include "features/account/widgets/account_card_rules.h"

#include "l10n/l10n.h"

namespace account_card {

QString initial(const std::optional<AccountUser>& member) {
  if (!member) return QStringLiteral("?");
  const std::optional<QString>& name = member->displayName();
  const QString source = (name && !name->trimmed().isEmpty() ? *name : member->email()).trimmed();
  if (source.isEmpty()) return QStringLiteral("?");
  // A character outside the basic plane is a surrogate pair: both halves, never one.
  const qsizetype length = source.at(0).isHighSurrogate() && source.size() > 1 && source.at(1).isLowSurrogate() ? 2 : 1;
  // Upper-casing comes after the cut and can lengthen the text: "anna" gives "A", but "ß" gives
  // "SS".
  return source.left(length).toUpper();
}

QString title(const std::optional<AccountUser>& member) {
  if (!member) return l10n::tr().notSignedIn();
  return member->displayName().value_or(member->email());
}

QString subtitle(const std::optional<AccountUser>& member) { return member ? member->email() : QString(); }

}  // namespace account_card
