import QtQuick
import Tallowin

// The top of the knowledge map's list, above the subtopic cards: the teacher card and the centre. The
// list creates its header in a context of its own, which Qt 6.4 refuses for a component declared in a
// file with bound components (`pragma ComponentBehavior: Bound`), so the header is this file of its own
// and reads the map from the list that shows it (the list's `mapModel`).
Column {
    id: head

    readonly property var list: ListView.view
    readonly property KnowledgeGraphViewModel viewModel: head.list ? head.list.mapModel : null

    width: head.list ? head.list.width : 0
    // The same gap below as between the cards.
    bottomPadding: 12
    spacing: 12

    ProfessorInsightCard {
        objectName: "professorInsightCard"
        x: 16
        width: head.width - 32
        hasInsight: head.viewModel ? head.viewModel.hasInsight : false
        lectureCount: head.viewModel ? head.viewModel.insightLectureCount : 0
        terms: head.viewModel ? head.viewModel.insightTerms : []
        suggestions: head.viewModel ? head.viewModel.insightSuggestions : []
    }

    CentreCard {
        objectName: "centreCard"
        x: 16
        width: head.width - 32
        visible: head.viewModel ? head.viewModel.hasRoot : false
        title: head.viewModel ? L10n.displayText(head.viewModel.rootTitle) : ""
    }
}
