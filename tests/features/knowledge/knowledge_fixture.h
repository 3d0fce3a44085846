/*
 * Lets tests script what the model answers and inspect what the knowledge actions ask and store. A
 * test queues a reply built by extraction() or modelReply() on the server, runs an action from the
 * container, then reads the rows back or looks at the request through promptOf(). The set-up ties
 * these together by overriding the completion provider with a client aimed at the server. Rows a
 * test needs beforehand are written straight to the database, past the actions under test, and
 * temporary triggers make a chosen statement fail in the middle of an action.
 */
#pragma once

// A course on a real database in a temporary data root, with the real AI tasks asking a loopback model
// server through the real OpenAI-compatible client, for the tests of the knowledge actions and the
// knowledge map screen.

#include "core/language/current_locales.h"
#include "features/knowledge/providers/knowledge_actions.h"
#include "models/knowledge_providers.h"
#include "services/ai/ai_task_providers.h"
#include "services/net/http_client.h"

#include "../courses/course_fixture.h"

#include "support/fake_http_server.h"
#include "support/loopback_ai_completion.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace test_support {

// One proposed knowledge point of a scripted model reply: a title and the segment index it names.
struct LeafReply {
  std::string title;
  // A double, so that a reply can carry a fraction such as 2.7; without a value the key is left
  // out of the JSON.
  std::optional<double> segmentIndex;
};
struct SubtopicReply {
  std::string title;
  std::vector<LeafReply> leaves;
};

class KnowledgeDataTest : public CourseDataTest {
 protected:
  void SetUp() override {
    CourseDataTest::SetUp();
    // The locale is shared by the whole process. It is fixed to English here, and TearDown() puts
    // back the one saved in appLocale_.
    setCurrentAppLocale(AppLocale(QStringLiteral("en")));
    ASSERT_TRUE(server_.listen());
    // The client needs the address of a listening server, and withModel() copies completion_, so
    // these steps must keep their order.
    completion_ = std::make_shared<LoopbackAiCompletion>(http_, server_.url(QString()));
    makeContainer(withModel({}));
  }
  void TearDown() override {
    CourseDataTest::TearDown();
    setCurrentAppLocale(appLocale_);
  }

  // `overrides` plus the loopback model behind the AI tasks.
  std::vector<rx::Override> withModel(std::vector<rx::Override> overrides) {
    // The explicit conversion to the base type makes the override match the provider's value type.
    overrides.push_back(aiCompletionProvider.overrideWithValue(std::shared_ptr<AiCompletion>(completion_)));
    return overrides;
  }

  KnowledgeActions& actions() { return *container_->read(knowledgeActionsProvider); }

  // Segment and time are independent, so a node may have a time without a segment. By default a
  // node is suggested and has no source.
  qint64 addNode(qint64 courseId, const QString& title, std::optional<qint64> parentId,
                 const QString& status = QStringLiteral("suggested"), std::optional<qint64> segmentId = std::nullopt,
                 std::optional<qint64> sourceMs = std::nullopt) {
    KnowledgeNodesCompanion::InsertOptions options;
    options.parentId = parentId;
    options.status = status;
    options.sourceSegmentId = segmentId;
    options.sourceMs = sourceMs;
    return awaitTask(database_->knowledgeNodes().insert(KnowledgeNodesCompanion::insert(courseId, title, options)));
  }
  // Returns the row as it is at this moment; read it again after an action to see the change.
  KnowledgeNode node(qint64 id) {
    const KnowledgeNodesTable& nodes = database_->knowledgeNodes();
    return awaitTask(nodes.getSingle(SelectQuery(nodes.id.equals(id))));
  }
  // Ascending id is the order of insertion, which lets tests address nodes by position.
  std::vector<KnowledgeNode> nodesOf(qint64 courseId) {
    const KnowledgeNodesTable& nodes = database_->knowledgeNodes();
    return awaitTask(nodes.select(SelectQuery(nodes.courseId.equals(courseId)).orderBy(nodes.id.asc())));
  }
  std::vector<qint64> idsOf(qint64 courseId) {
    std::vector<qint64> ids;
    for (const KnowledgeNode& row : nodesOf(courseId)) ids.push_back(row.id());
    return ids;
  }
  void addDomain(qint64 courseId, const QString& name, int sortOrder) {
    // Only three columns are given; the others take the defaults of the table.
    std::vector<SqlValue> args;
    args.emplace_back(courseId);
    args.emplace_back(name);
    args.emplace_back(qint64(sortOrder));
    awaitTask(database_->customStatement(
        QStringLiteral("INSERT INTO course_domains (course_id, name, sort_order) VALUES (?, ?, ?)"), std::move(args)));
  }
  // A database failure at the insert of a node with that title, or at the deletion of that node.
  void failInsertOf(const QString& title) {
    // The title is pasted into the SQL text, so it must not contain a single quote. The trigger's
    // name is fixed, which allows one such refusal per connection. Being temporary, the trigger
    // belongs to the connection and is not stored in the database file.
    awaitTask(database_->customStatement(
        QStringLiteral("CREATE TEMP TRIGGER fail_insert BEFORE INSERT ON knowledge_nodes WHEN NEW.title = '%1' "
                       "BEGIN SELECT RAISE(ABORT, 'insert refused'); END")
            .arg(title)));
  }
  void failDeleteOf(qint64 nodeId) {
    // ABORT undoes the refused statement but leaves an open transaction and its earlier changes in
    // place, so rolling those back is up to the action.
    awaitTask(database_->customStatement(
        QStringLiteral("CREATE TEMP TRIGGER fail_delete BEFORE DELETE ON knowledge_nodes WHEN OLD.id = %1 "
                       "BEGIN SELECT RAISE(ABORT, 'delete refused'); END")
            .arg(nodeId)));
  }

  // The content is serialized twice: the answer's JSON becomes a string inside the chat envelope,
  // as a chat model returns it. The client has to parse the envelope first and the text after it.
  static ScriptedResponse modelReply(const nlohmann::ordered_json& content) {
    const nlohmann::ordered_json body = {
        {"choices", {{{"message", {{"role", "assistant"}, {"content", content.dump()}}}}}}};
    return ScriptedResponse::ok(QByteArray::fromStdString(body.dump()));
  }
  static ScriptedResponse extraction(const std::string& center, const std::vector<SubtopicReply>& subtopics) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SubtopicReply& subtopic : subtopics) {
      nlohmann::ordered_json children = nlohmann::ordered_json::array();
      for (const LeafReply& leaf : subtopic.leaves) {
        nlohmann::ordered_json child = {{"title", leaf.title}};
        // Whole indexes are written as floating-point numbers too: 1 goes out as 1.0, so the
        // reader must accept that form.
        if (leaf.segmentIndex) child["segment_index"] = *leaf.segmentIndex;
        children.push_back(child);
      }
      list.push_back({{"title", subtopic.title}, {"children", children}});
    }
    return modelReply({{"center", center}, {"subtopics", list}});
  }
  // The prompt of the `index`-th model request.
  QString promptOf(qsizetype index) const {
    // Requests are counted from 0 in order of arrival, and the prompt is taken from the first
    // message of the body.
    const auto body = nlohmann::ordered_json::parse(server_.requests().at(index).body.toStdString());
    return QString::fromStdString(body.at("messages").at(0).at("content").get<std::string>());
  }

  std::shared_ptr<QNetworkAccessManager> http_{createHttpClient()};
  FakeHttpServer server_;
  std::shared_ptr<LoopbackAiCompletion> completion_;

 private:
  // Initialized when the fixture is constructed, before SetUp() changes the locale, so it holds
  // the earlier value.
  std::optional<AppLocale> appLocale_ = currentAppLocale();
};

}  // namespace test_support
