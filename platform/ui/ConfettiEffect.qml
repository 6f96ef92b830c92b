pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Particles
import QtQuick.Shapes
import Lexaro

// Confetti over the item it fills: each increase of `counter` fires one burst (then `repetitions`
// more, `repetitionInterval` seconds apart); a decrease, or a reset to 0, fires nothing. A burst
// throws `num` pieces from the centre up into the cone between `openingAngle` and `closingAngle`
// (radians, counter-clockwise from the trailing direction, so pi/2 is straight up) as far as
// `radius`, from where they rain down `rainHeight` points, spinning and, with `fadesOut`,
// fading away. Particles need a GPU: the software renderer draws none, so tests count `bursts`.
Item {
    id: effect

    property int counter: 0
    property int num: 20
    // Any of "circle", "triangle", "square", "slimRectangle", "roundedCross".
    property var confettis: ["circle", "triangle", "square", "slimRectangle", "roundedCross"]
    property var colors: [Theme.systemBlue, Theme.systemRed, Theme.systemGreen, Theme.systemYellow,
                          Theme.systemPink, Theme.systemPurple, Theme.systemOrange]
    property real confettiSize: 10
    property real rainHeight: 600
    property bool fadesOut: true
    property real pieceOpacity: 1.0
    property real openingAngle: Math.PI / 3
    property real closingAngle: 2 * Math.PI / 3
    property real radius: 300
    property int repetitions: 0
    property real repetitionInterval: 1.0

    // How many bursts have been fired.
    property int bursts: 0
    signal burst()

    property int previousCounter: counter
    property int repetitionsLeft: 0

    function fire() {
        bursts += 1
        burst()
        emitter.burst(num)
    }

    onCounterChanged: {
        const increased = counter > previousCounter
        previousCounter = counter
        if (!increased)
            return
        fire()
        repetitionsLeft = repetitions
        if (repetitionsLeft > 0)
            repeater.restart()
    }

    // The angles in the particle system's convention: degrees, clockwise from the trailing direction.
    readonly property real middleDegrees: -(openingAngle + closingAngle) / 2 * 180 / Math.PI
    readonly property real spreadDegrees: Math.abs(closingAngle - openingAngle) / 2 * 180 / Math.PI
    readonly property real flightSeconds: 0.6

    Timer {
        id: repeater
        interval: effect.repetitionInterval * 1000
        repeat: true
        onTriggered: {
            effect.fire()
            effect.repetitionsLeft -= 1
            if (effect.repetitionsLeft <= 0)
                stop()
        }
    }

    ParticleSystem {
        id: system
        anchors.fill: parent
    }

    Emitter {
        id: emitter
        system: system
        x: effect.width / 2
        y: effect.height / 2
        width: 1
        height: 1
        enabled: false
        lifeSpan: 1000 * (effect.flightSeconds + 2.4)
        lifeSpanVariation: 400
        velocity: AngleDirection {
            angle: effect.middleDegrees
            angleVariation: effect.spreadDegrees
            // Far enough to reach `radius` before the fall takes over.
            magnitude: 2 * effect.radius / effect.flightSeconds
            magnitudeVariation: magnitude / 2
        }
        acceleration: PointDirection {
            y: effect.rainHeight / 2
        }
    }

    // Slows the explosion so that the pieces hang at its edge before they fall.
    Friction {
        system: system
        factor: 2.5
    }

    ItemParticle {
        system: system
        fade: effect.fadesOut
        delegate: Item {
            id: piece

            readonly property string shape: effect.confettis[Math.floor(Math.random() * effect.confettis.length)]
            readonly property color tint: effect.colors[Math.floor(Math.random() * effect.colors.length)]
            readonly property real size: effect.confettiSize

            width: size
            height: size
            opacity: effect.pieceOpacity

            Rectangle {
                visible: piece.shape === "circle" || piece.shape === "square" || piece.shape === "slimRectangle"
                anchors.centerIn: parent
                width: piece.size
                height: piece.shape === "slimRectangle" ? piece.size / 3 : piece.size
                radius: piece.shape === "circle" ? piece.size / 2 : 0
                color: piece.tint
            }
            Shape {
                visible: piece.shape === "triangle"
                anchors.fill: parent
                ShapePath {
                    fillColor: piece.tint
                    strokeColor: "transparent"
                    startX: piece.size / 2; startY: 0
                    PathLine { x: piece.size; y: piece.size }
                    PathLine { x: 0; y: piece.size }
                    PathLine { x: piece.size / 2; y: 0 }
                }
            }
            Repeater {
                model: piece.shape === "roundedCross" ? 2 : 0
                Rectangle {
                    required property int index
                    anchors.centerIn: parent
                    width: index === 0 ? piece.size : piece.size / 3
                    height: index === 0 ? piece.size / 3 : piece.size
                    radius: piece.size / 6
                    color: piece.tint
                }
            }
            RotationAnimation on rotation {
                from: 0
                to: Math.random() < 0.5 ? 360 : -360
                duration: 600 + Math.random() * 900
                loops: Animation.Infinite
            }
        }
    }
}
