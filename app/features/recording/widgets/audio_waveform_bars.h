#pragma once

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The input-level bars of the recording screen.
namespace audio_waveform {

inline constexpr int kBarCount = 20;

struct WaveBar {
  double height = 0;
  double opacity = 0;
};

// Bar `index` (0 to 19) at animation phase `phase` (0 to 1 over one 800 ms cycle) in a box `boxHeight`
// high: while active the wave v = level × (0.5 × sin(2π × phase + 0.4 × index) + 0.5), while inactive a
// flat v = 0.15; the height is (v clamped to 0..1 × 0.8 + 0.2) × boxHeight, the opacity 0.5 × v + 0.5
// while active and 0.3 while inactive.
WaveBar waveBar(int index, double phase, double level, bool active, double boxHeight = 40);

}  // namespace audio_waveform

// The twenty bars' heights and opacities for AudioWaveform.qml, computed anew whenever an input changes.
class AudioWaveformBars : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY barsChanged)
  Q_PROPERTY(double level READ level WRITE setLevel NOTIFY barsChanged)
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY barsChanged)
  Q_PROPERTY(double boxHeight READ boxHeight WRITE setBoxHeight NOTIFY barsChanged)
  Q_PROPERTY(QList<qreal> heights READ heights NOTIFY barsChanged)
  Q_PROPERTY(QList<qreal> opacities READ opacities NOTIFY barsChanged)

 public:
  explicit AudioWaveformBars(QObject* parent = nullptr);

  double phase() const { return phase_; }
  void setPhase(double phase);
  double level() const { return level_; }
  void setLevel(double level);
  bool active() const { return active_; }
  void setActive(bool active);
  double boxHeight() const { return boxHeight_; }
  void setBoxHeight(double height);
  const QList<qreal>& heights() const { return heights_; }
  const QList<qreal>& opacities() const { return opacities_; }

 signals:
  void barsChanged();

 private:
  void recompute();

  double phase_ = 0;
  double level_ = 0;
  bool active_ = false;
  double boxHeight_ = 40;
  QList<qreal> heights_;
  QList<qreal> opacities_;
};
