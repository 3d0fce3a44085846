pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tallowin

// The teacher card of a knowledge map: what the lecturer stresses across the course's lectures. Without
// a stored insight it says how to get one; with one it shows the number of lectures, up to eight terms
// that recur across lectures as pills, and each suggestion as a bullet line (or, without suggestions,
// that only the local statistics are ready).
MirelCard {
    id: card

    property bool hasInsight: false
    property int lectureCount: 0
    property var terms: []
    property var suggestions: []

    contentItem: Column {
        spacing: 10

        Row {
            spacing: 8
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "insights"
                size: 22
                color: AppTheme.knowledgeAccent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.t.professorSuggestions
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.titleSmall
                font.weight: Font.Bold
                color: AppTheme.onSurface
            }
        }
        Text {
            width: parent.width
            visible: !card.hasInsight
            text: L10n.t.professorSuggestionsHint
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodyMedium
            color: AppTheme.textSecondary
        }
        Text {
            width: parent.width
            visible: card.hasInsight
            text: L10n.t.lectureCount(card.lectureCount)
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodyMedium
            color: AppTheme.textSubdued
        }
        Flow {
            width: parent.width
            visible: card.hasInsight && card.terms.length > 0
            spacing: 6
            Repeater {
                model: card.terms
                Label {
                    required property string modelData
                    width: Math.min(implicitWidth, parent.width)
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 4
                    bottomPadding: 4
                    text: L10n.displayText(modelData)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.labelMedium
                    color: AppTheme.insightText
                    background: Rectangle {
                        radius: 13
                        color: AppTheme.insightContainer
                        border.color: AppTheme.insightOutline
                    }
                }
            }
        }
        Repeater {
            model: card.hasInsight ? card.suggestions : []
            Text {
                required property string modelData
                width: parent.width
                text: "• " + L10n.displayText(modelData)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.bodyMedium
                color: AppTheme.onSurface
            }
        }
        Text {
            width: parent.width
            visible: card.hasInsight && card.suggestions.length === 0
            text: L10n.t.localStatsOnly
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodyMedium
            color: AppTheme.textSecondary
        }
    }
}
