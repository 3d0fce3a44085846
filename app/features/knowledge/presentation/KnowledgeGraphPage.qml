pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The knowledge map of one course ("/knowledge/:courseId"): the teacher card, the centre and one card
// per subtopic with its points as chips. The app bar's buttons refresh the teacher insight and propose
// nodes from a lecture; each shows a small progress circle while its flow runs.
Page {
    id: page
    objectName: "page_KnowledgeGraphPage"

    property string routeKey
    property string pageName
    property var routeArguments: ({})
    property AppRouter router

    KnowledgeGraphViewModel {
        id: viewModel
        courseId: page.routeArguments.courseId
    }

    background: Rectangle { color: AppTheme.pageBackground }

    header: AppBar {
        title: viewModel.hasCourse ? viewModel.courseName : L10n.t.knowledgeMap
        showBack: true
        onBackTapped: viewModel.back()
        actions: [
            AppBarAction {
                objectName: "knowledgeAnalyze"
                text: L10n.t.reanalyzeProfessor
                icon.name: "insights"
                busy: viewModel.analysing
                enabled: viewModel.canAnalyze
                onTriggered: viewModel.analyze()
            },
            AppBarAction {
                objectName: "knowledgeGenerate"
                text: L10n.t.generateFromLecture
                icon.name: "auto_awesome"
                busy: viewModel.generating
                enabled: viewModel.canGenerate
                onTriggered: viewModel.generate()
            }
        ]
    }

    LoadStateView {
        anchors.fill: parent
        loading: viewModel.loading
        error: viewModel.error

        Label {
            objectName: "knowledgeEmpty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            visible: viewModel.empty
            text: L10n.t.noNodesHint
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 16
            lineHeight: 1.3
            color: "#6B7280"
        }

        ScrollView {
            id: scroller
            objectName: "knowledgeMap"
            anchors.fill: parent
            visible: !viewModel.empty
            contentWidth: availableWidth

            Column {
                width: scroller.availableWidth
                topPadding: 16
                bottomPadding: 24
                spacing: 12

                ProfessorInsightCard {
                    objectName: "professorInsightCard"
                    x: 16
                    width: parent.width - 32
                    hasInsight: viewModel.hasInsight
                    lectureCount: viewModel.insightLectureCount
                    terms: viewModel.insightTerms
                    suggestions: viewModel.insightSuggestions
                }

                CentreCard {
                    objectName: "centreCard"
                    x: 16
                    width: parent.width - 32
                    visible: viewModel.hasRoot
                    title: viewModel.rootTitle
                }

                Repeater {
                    model: viewModel.subtopics
                    SubtopicCard {
                        objectName: "subtopicCard_" + nodeId
                        x: 16
                        width: parent.width - 32
                        onConfirmTapped: viewModel.confirmNode(nodeId)
                        onDeleteTapped: viewModel.deleteNode(nodeId)
                        onLeafTapped: leafId => viewModel.openLeaf(leafId)
                        onLeafLongPressed: leafId => viewModel.deleteAcceptedLeaf(leafId)
                        onLeafConfirmTapped: leafId => viewModel.confirmNode(leafId)
                        onLeafDeleteTapped: leafId => viewModel.deleteNode(leafId)
                    }
                }
            }
        }
    }
}
