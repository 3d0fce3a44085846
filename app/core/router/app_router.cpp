/*
 * Turns location strings into pages and keeps them as a stack. Every navigation method passes its
 * location through resolve, which follows redirects, matches the path against the route table and
 * has the matched route build its page's arguments. The stack is then changed and pagesChanged
 * emitted, after which pagesForQml gives the new list. Locations of shared files take a side path:
 * the file goes to the sink on a later turn of the event loop, while the course list is shown.
 */
#include "core/router/app_router.h"

#include "core/router/shared_file_locations.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

namespace {

using PathParams = QHash<QString, QString>;

// What a route's arguments function can draw on: the captured path segments as text, the query,
// and the value the caller passed along.
struct RouteContext {
  PathParams path;
  QUrlQuery query;
  QVariant extra;
};

// One row of the route table. A row with redirectTo has no page name, and its arguments function
// is not called.
struct Route {
  QString pattern;
  bool inShell = false;
  QString redirectTo;  // non-empty: the route redirects there (its query dropped)
  QString pageName;
  std::function<QVariantMap(const RouteContext&)> arguments;
};

// Decimal only, with outer spaces ignored: " 12 " gives 12, while "0x10", an empty text or a
// number beyond 64 bits gives none.
std::optional<qint64> parseInteger(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok, 10);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Path integers: a missing or unparsable value gives -1.
qint64 pathInteger(const RouteContext& context, const QString& name) {
  // The page still opens, so it must cope with the id -1: "/courses/abc" opens CourseHubPage with
  // courseId -1.
  return parseInteger(context.path.value(name)).value_or(-1);
}

std::optional<QString> queryValue(const RouteContext& context, const QString& name) {
  // Keeps a missing item apart from an empty one: "?lang=" gives an empty text, no "lang" at all
  // gives none.
  if (!context.query.hasQueryItem(name)) return std::nullopt;
  return context.query.queryItemValue(name, QUrl::FullyDecoded);
}

// Query integers: a missing or unparsable value gives none (no key).
void putQueryInteger(QVariantMap& arguments, const RouteContext& context, const QString& name,
                     const QString& key) {
  if (const auto text = queryValue(context, name)) {
    if (const auto value = parseInteger(*text)) arguments.insert(key, *value);
  }
}

// Flags are true only for the exact text "1".
bool queryFlag(const RouteContext& context, const QString& name) {
  // A missing item compares unequal to the text, so it reads as false.
  return queryValue(context, name) == QStringLiteral("1");
}

QVariantMap noArguments(const RouteContext&) { return {}; }

QVariantMap extraEmail(const RouteContext& context) {
  QVariantMap arguments;
  // Without a value the key is left out instead of being set to an empty text.
  if (context.extra.isValid() && !context.extra.isNull()) {
    arguments.insert(QStringLiteral("email"), context.extra.toString());
  }
  return arguments;
}

// Built once and never changed, so resolve can keep a pointer to a row. The first match wins, so a
// fixed path must stand before a pattern with as many segments that would also take it.
const QList<Route>& routeTable() {
  static const QList<Route> routes = {
      // Shell route: the four tabs.
      {QStringLiteral("/"), true, {}, QStringLiteral("TodayPage"), noArguments},
      {QStringLiteral("/lectures"), true, {}, QStringLiteral("LecturesPage"), noArguments},
      {QStringLiteral("/knowledge"), true, QStringLiteral("/lectures"), {}, noArguments},
      {QStringLiteral("/review"), true, {}, QStringLiteral("ReviewPage"), noArguments},
      {QStringLiteral("/me"), true, {}, QStringLiteral("LearnerPage"), noArguments},
      // Full-screen routes, matched in this order ("/lectures/new" before "/lectures/:id").
      {QStringLiteral("/lectures/new"), false, {}, QStringLiteral("RecordingPage"),
       [](const RouteContext& c) {
         QVariantMap arguments;
         // The text is passed on as written, without a check against the language table.
         if (const auto lang = queryValue(c, QStringLiteral("lang"))) arguments.insert(QStringLiteral("lang"), *lang);
         putQueryInteger(arguments, c, QStringLiteral("courseId"), QStringLiteral("courseId"));
         return arguments;
       }},
      {QStringLiteral("/courses/:id/books/:bookId/read"), false, {}, QStringLiteral("CourseBookReaderPage"),
       [](const RouteContext& c) { return QVariantMap{{QStringLiteral("bookId"), pathInteger(c, QStringLiteral("bookId"))}}; }},
      {QStringLiteral("/courses/:id/books/:bookId"), false, {}, QStringLiteral("CourseBookDetailPage"),
       [](const RouteContext& c) { return QVariantMap{{QStringLiteral("bookId"), pathInteger(c, QStringLiteral("bookId"))}}; }},
      {QStringLiteral("/courses/:id/books"), false, {}, QStringLiteral("CourseBooksPage"),
       [](const RouteContext& c) { return QVariantMap{{QStringLiteral("courseId"), pathInteger(c, QStringLiteral("id"))}}; }},
      {QStringLiteral("/courses/:id"), false, {}, QStringLiteral("CourseHubPage"),
       [](const RouteContext& c) { return QVariantMap{{QStringLiteral("courseId"), pathInteger(c, QStringLiteral("id"))}}; }},
      {QStringLiteral("/recording/new"), false, QStringLiteral("/lectures/new"), {}, noArguments},
      {QStringLiteral("/knowledge/:courseId"), false, {}, QStringLiteral("KnowledgeGraphPage"),
       [](const RouteContext& c) {
         return QVariantMap{{QStringLiteral("courseId"), pathInteger(c, QStringLiteral("courseId"))}};
       }},
      {QStringLiteral("/review/quiz/:courseId"), false, {}, QStringLiteral("QuizSessionPage"),
       [](const RouteContext& c) {
         QVariantMap arguments{{QStringLiteral("courseId"), pathInteger(c, QStringLiteral("courseId"))},
                               {QStringLiteral("dueOnly"), queryFlag(c, QStringLiteral("due"))}};
         // The key is present whenever the item is, even with an empty list, so the page can tell
         // "no selection given" from "nothing usable in it".
         if (const auto lectures = queryValue(c, QStringLiteral("lectures"))) {
           QVariantList ids;
           for (const QString& piece : lectures->split(QLatin1Char(','))) {
             const auto id = parseInteger(piece);
             // Drops unreadable pieces and repeats and keeps the order: "3,x,3,5" gives 3 and 5.
             if (id && !ids.contains(QVariant(*id))) ids.append(*id);
           }
           arguments.insert(QStringLiteral("lectureIds"), ids);
         }
         return arguments;
       }},
      {QStringLiteral("/lectures/:id"), false, {}, QStringLiteral("LectureDetailPage"),
       [](const RouteContext& c) {
         // These three keys are always set; seekMs is added only when it holds a number.
         QVariantMap arguments{{QStringLiteral("recordingId"), pathInteger(c, QStringLiteral("id"))},
                               {QStringLiteral("play"), queryFlag(c, QStringLiteral("play"))},
                               {QStringLiteral("stt"), queryFlag(c, QStringLiteral("stt"))}};
         putQueryInteger(arguments, c, QStringLiteral("seekMs"), QStringLiteral("seekMs"));
         return arguments;
       }},
      {QStringLiteral("/recording/:id/live"), false, {}, QStringLiteral("LiveTextPage"), noArguments},
      {QStringLiteral("/recording/:id/bookmarks"), false, {}, QStringLiteral("BookmarksPage"), noArguments},
      {QStringLiteral("/me/ai-settings"), false, {}, QStringLiteral("AiSettingsPage"), noArguments},
      {QStringLiteral("/me/settings"), false, {}, QStringLiteral("ProfileSettingsPage"), noArguments},
      {QStringLiteral("/me/account"), false, {}, QStringLiteral("AccountPage"), noArguments},
      {QStringLiteral("/me/login"), false, {}, QStringLiteral("LoginPage"), extraEmail},
      {QStringLiteral("/me/register"), false, {}, QStringLiteral("RegisterPage"), noArguments},
      {QStringLiteral("/me/forgot-password"), false, {}, QStringLiteral("ForgotPasswordPage"), extraEmail},
  };
  return routes;
}

// Empty parts are skipped, so "/lectures/" has the same segments as "/lectures", and "/" has none.
QStringList pathSegments(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

// Compares segment by segment, with case. "/courses/:id/books" against "/courses/7/books" gives id
// = "7"; a different number of segments never matches.
std::optional<PathParams> matchPattern(const QString& pattern, const QString& path) {
  const QStringList want = pathSegments(pattern);
  const QStringList have = pathSegments(path);
  if (want.size() != have.size()) return std::nullopt;
  PathParams params;
  for (qsizetype i = 0; i < want.size(); ++i) {
    if (want[i].startsWith(QLatin1Char(':'))) {
      params.insert(want[i].mid(1), have[i]);
    } else if (want[i] != have[i]) {
      return std::nullopt;
    }
  }
  return params;
}

// Must name a route that does not redirect, since unknown locations and shared files are sent
// here.
constexpr auto kFallbackLocation = "/lectures";
constexpr int kMaxRedirects = 5;

}  // namespace

QVariantMap RoutePage::toVariantMap() const {
  return {{QStringLiteral("pageName"), pageName},
          {QStringLiteral("arguments"), arguments},
          {QStringLiteral("location"), location},
          {QStringLiteral("inShell"), inShell}};
}

AppRouter::AppRouter(const QString& initialLocation, SharedFileSink sharedFileSink, QObject* parent)
    : QObject(parent), sharedFileSink_(std::move(sharedFileSink)), initialLocation_(initialLocation) {
  // Runs after the sink is stored, so a shared file that starts the application reaches it too. No
  // signal is needed for this first page.
  pages_.append(resolve(initialLocation));
}

// Each pass either returns a page or replaces the location and tries again. A redirect drops the
// query, but `extra` is kept and reaches the final route.
RoutePage AppRouter::resolve(const QString& location, const QVariant& extra) {
  QString current = location;
  // Allows five redirects and one more pass for the page they lead to.
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    // Top-level redirect: a shared file is remembered for import and the course list is shown.
    if (isSharedFileUri(current)) {
      stashSharedFile(current);
      current = QString::fromLatin1(kFallbackLocation);
      continue;
    }
    const QUrl url(current);
    // Decoded before matching, so captured segments hold plain text instead of percent escapes.
    const QString path = url.path(QUrl::FullyDecoded);
    const Route* matched = nullptr;
    PathParams params;
    for (const Route& route : routeTable()) {
      if (auto found = matchPattern(route.pattern, path)) {
        matched = &route;
        params = std::move(*found);
        break;
      }
    }
    // The slash needs its own test because splitting ignores it: "lectures" would otherwise match
    // "/lectures".
    if (matched == nullptr || !path.startsWith(QLatin1Char('/'))) {
      // Nothing matches: never an error page, the user lands on the course list.
      current = QString::fromLatin1(kFallbackLocation);
      continue;
    }
    if (!matched->redirectTo.isEmpty()) {
      current = matched->redirectTo;
      continue;
    }
    const RouteContext context{params, QUrlQuery(url), extra};
    // The location is the one reached after redirects: "/knowledge" is reported as "/lectures".
    return RoutePage{matched->pageName, matched->arguments(context), current, matched->inShell};
  }
  // Unreachable with the table above; keeps a broken table from looping.
  return RoutePage{QStringLiteral("LecturesPage"), {}, QString::fromLatin1(kFallbackLocation), true};
}

void AppRouter::go(const QString& location, const QVariant& extra) {
  // Drops the whole stack, so the new page is the only one left.
  pages_ = {resolve(location, extra)};
  emit pagesChanged();
}

void AppRouter::push(const QString& location, const QVariant& extra) {
  pages_.append(resolve(location, extra));
  emit pagesChanged();
}

void AppRouter::pushReplacement(const QString& location, const QVariant& extra) {
  RoutePage page = resolve(location, extra);
  // On an empty stack this acts like push. The signal comes once, after both changes, so listeners
  // do not see the stack in between.
  if (!pages_.isEmpty()) pages_.removeLast();
  pages_.append(std::move(page));
  emit pagesChanged();
}

void AppRouter::pop() {
  // With nothing to go back to, the user is taken to the start tab instead of the call being
  // ignored.
  if (!canPop()) {
    go(QStringLiteral("/"));
    return;
  }
  pages_.removeLast();
  emit pagesChanged();
}

QVariantList AppRouter::pagesForQml() const {
  QVariantList list;
  list.reserve(pages_.size());
  // Bottom page first, the visible one last.
  for (const RoutePage& page : pages_) list.append(page.toVariantMap());
  return list;
}

void AppRouter::stashSharedFile(const QString& uri) {
  const auto path = importableSharedFilePath(uri);
  // The course list is shown even when the file cannot be imported or no sink was given; only the
  // hand-over is skipped.
  if (!path || !sharedFileSink_) return;
  // Written after the current routing step, never from inside the redirect.
  QTimer::singleShot(0, this, [sink = sharedFileSink_, value = *path] { sink(value); });
}
