pragma ComponentBehavior: Bound
import QtQuick
import Tallowin

// Twenty input-level bars standing on the bottom edge, 3 wide with 1 of space on either side, centred.
// While `active` a wave runs through them (an 800 ms repeating phase) scaled by `level` (0 to 1, new
// about every 100 ms); while not active they stand flat and faint and the phase does not run.
Item {
    id: wave
    objectName: "audioWaveform"

    property bool active: false
    property real level: 0
    property real phase: 0

    implicitHeight: 40

    AudioWaveformBars {
        id: bars
        phase: wave.phase
        level: wave.level
        active: wave.active
        boxHeight: wave.height
    }

    NumberAnimation {
        target: wave
        property: "phase"
        from: 0
        to: 1
        duration: 800
        loops: Animation.Infinite
        running: wave.active && wave.visible
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        height: parent.height
        padding: 1
        spacing: 2
        Repeater {
            model: bars.heights.length
            Rectangle {
                required property int index
                objectName: "waveBar_" + index
                y: wave.height - height
                width: 3
                height: bars.heights[index]
                radius: 2
                color: AppTheme.liveAccent
                opacity: bars.opacities[index]
            }
        }
    }
}
