pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

// The lecture's materials sheet: which of the course's materials go along with the transcript when its
// AI content is generated. The title with Cancel, the explanation, the upload button, the course's
// materials as check rows (those stored for the lecture ticked) and the confirm button, which answers
// with the ticked ids once the stored choice has been read.
// arguments: { courseId, recordingId }
FocusScope {
    id: sheet
    objectName: "materialsSheet"
    focus: true

    property var arguments: ({})
    signal finished(var value)

    implicitHeight: column.implicitHeight

    LectureMaterialsSheetViewModel {
        id: viewModel
        courseId: sheet.arguments ? sheet.arguments.courseId : undefined
        recordingId: sheet.arguments ? sheet.arguments.recordingId : undefined
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 12
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: L10n.t.chooseMaterials
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.titleMedium
                font.weight: Font.Bold
                color: AppTheme.onSurface
            }
            Button {
                objectName: "materialsCancel"
                flat: true
                // Labels read as written (Material would print them in capitals).
                font.capitalization: Font.MixedCase
                text: L10n.t.cancel
                Accessible.name: L10n.t.cancel
                onClicked: sheet.finished(undefined)
            }
        }

        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            text: L10n.t.chooseMaterialsDesc
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.bodyMedium
            color: AppTheme.textSubdued
        }

        OutlinedButton {
            objectName: "materialsUpload"
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.maximumWidth: sheet.width - 40
            focus: true
            enabled: !viewModel.uploading
            busy: viewModel.uploading
            iconName: "upload"
            text: viewModel.uploading ? L10n.t.uploading : L10n.t.uploadLocalFile
            onClicked: viewModel.upload()
        }

        // The materials area takes the room left between the upload and the confirm button.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 96

            BusyIndicator {
                objectName: "materialsLoading"
                anchors.centerIn: parent
                visible: viewModel.materialsLoading
                running: visible
            }
            Label {
                objectName: "materialsMessage"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: !viewModel.materialsLoading && text.length > 0
                // A failure's text comes from the database or the file system.
                text: viewModel.errorText.length > 0 ? viewModel.errorText
                      : (viewModel.rows.length === 0 ? L10n.t.noMaterialsYet : "")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: AppTheme.bodyMedium
                color: viewModel.errorText.length > 0 ? AppTheme.error : AppTheme.textSecondary
            }
            ListView {
                id: list
                objectName: "materialsList"
                anchors.fill: parent
                visible: !viewModel.materialsLoading && viewModel.errorText.length === 0 && count > 0
                clip: true
                model: viewModel.rows
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: ItemDelegate {
                    id: row
                    required property var modelData
                    readonly property bool ticked: viewModel.tickedIds.indexOf(row.modelData.id) >= 0
                    objectName: "materialCheck_" + modelData.id
                    width: list.width
                    leftPadding: 12
                    rightPadding: 20
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: modelData.title
                    Accessible.checkable: true
                    Accessible.checked: row.ticked
                    onClicked: viewModel.toggle(row.modelData.id)
                    contentItem: RowLayout {
                        spacing: 8
                        CheckBox {
                            objectName: "materialBox"
                            checked: row.ticked
                            activeFocusOnTab: false
                            Accessible.ignored: true
                            onClicked: viewModel.toggle(row.modelData.id)
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: L10n.displayText(row.modelData.title)
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: AppTheme.bodyLarge
                                color: AppTheme.onSurface
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: text.length > 0
                                text: row.modelData.subtitle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: AppTheme.bodySmall
                                color: AppTheme.textSecondary
                            }
                        }
                    }
                }
            }
        }

        FilledButton {
            objectName: "materialsConfirm"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 4
            enabled: viewModel.canConfirm
            text: viewModel.confirmLabel
            onClicked: sheet.finished(viewModel.tickedIds)
        }
    }
}
