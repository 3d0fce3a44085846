pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The knowledge map of one course ("/knowledge/:courseId"): the teacher card, the centre and one card
// per subtopic with its points as chips. The app bar's buttons refresh the teacher insight and propose
// nodes from a lecture; each shows a small progress circle while its flow runs.
RoutedPage {
    id: page
    objectName: "page_KnowledgeGraphPage"

    KnowledgeGraphViewModel {
        id: viewModel
        courseId: page.routeArguments.courseId
    }

    // The map list's header, from a file without bound components (see KnowledgeMapHeader.qml); the page
    // is its parent, so that it lives as long as the list.
    readonly property Component mapHeader: Qt.createComponent("../widgets/KnowledgeMapHeader.qml",
                                                               Component.PreferSynchronous, page)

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
            font.pixelSize: AppTheme.titleSmall
            lineHeight: 1.3
            color: AppTheme.textSecondary
        }

        // The subtopic cards as a list, so that only the cards on screen (and a screen's worth around
        // them) are built: a course's map can hold hundreds of points. The teacher card and the centre
        // are its header.
        ListView {
            id: map
            objectName: "knowledgeMap"
            anchors.fill: parent
            visible: !viewModel.empty
            clip: true
            model: viewModel.subtopics
            // Read by the header, which is created outside this file's context.
            readonly property KnowledgeGraphViewModel mapModel: viewModel
            header: page.mapHeader
            topMargin: 16
            bottomMargin: 24
            spacing: 12
            cacheBuffer: map.height
            ScrollBar.vertical: ScrollBar {}

            // The header's height changes after the list has placed it (the teacher card fills in, its
            // statistics come, the centre shows), and a ListView keeps its content position through
            // that: a list at its top would show the header cut off above. A list at its top stays there.
            property bool keepsTop: true
            onContentYChanged: map.keepsTop = map.contentY <= map.originY - map.topMargin + 0.5
            onOriginYChanged: {
                if (map.keepsTop)
                    map.contentY = map.originY - map.topMargin
            }

            delegate: SubtopicCard {
                objectName: "subtopicCard_" + nodeId
                x: 16
                width: ListView.view.width - 32
                onConfirmTapped: viewModel.confirmNode(nodeId)
                onDeleteTapped: viewModel.deleteNode(nodeId)
                onLeafTapped: leafId => viewModel.openLeaf(leafId)
                onLeafLongPressed: leafId => viewModel.deleteAcceptedLeaf(leafId)
                onLeafConfirmTapped: leafId => viewModel.confirmNode(leafId)
                onLeafDeleteTapped: leafId => viewModel.deleteNode(leafId)
                // In view, the cards after it are built before Tab moves on to them.
                onItemFocused: item => ScrollIntoView.reveal(map, item, 16)
            }
        }
    }
}
