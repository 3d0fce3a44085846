#pragma once

// The text-to-speech port over Qt TextToSpeech. Without a named engine it takes speech-dispatcher where
// that serves, else flite: Qt 6.4's flite plug-in ends about half of all utterances early
// (docs/toolchain-notes.md), so it is only the fallback. Qt speaks at rates
// and pitches from -1 to 1 with 0 as normal; the card's values are mapped onto them on a doubling scale:
// the normal rate 0.48 (and the pitch 1.0) give 0, twice as fast (or high) gives 1, half gives -1.
//
// A call into a connection whose speech-dispatcher has gone (killed, crashed or restarted) would end the
// program, so before each call that may read an answer from the daemon (a say, rate, pitch, language,
// stop, and while an utterance is under way) its socket is looked at with a connect that does not wait:
// refused or missing means the daemon has gone, and Qt's engine is dropped (a say fails, an utterance
// under way ends as failed); another socket file than the one the engine was made against means a daemon
// started anew, and Qt's engine is dropped and made again at the next say. A say with no engine makes
// one, so libspeechd may start a daemon. Left open: a daemon that dies between the look and the call, or
// while Qt's engine is being made (it lists voices then), can still end the program; and a daemon
// reached over the network (SPEECHD_ADDRESS "inet_socket:…") is not looked at.
// Qt's engine is made, driven and destroyed on a thread of this object's own: speech-dispatcher's calls
// wait for its daemon, which waits for the sound server, and flite opens its sound output on the calling
// thread, so a server that hangs would hold the caller (measured: a stop waited 27 s for a stopped
// PulseAudio). The calls are queued to that thread in order; `setLanguage`, `setSpeechRate`, `setPitch`
// and `stop` finish at once, `speak` when Qt has taken the text. A stop voids a say still queued, so
// nothing of it is spoken later, and what is queued after a stop waits until Qt has reported the stopped
// utterance's end (at most a few seconds), so that a late report is not taken for the next utterance's. The engine waits (`isWaiting`) while something has been outstanding for
// 1.5 s: a call the thread has not carried out, or an utterance whose speech has not started or whose
// sound server does not answer (speech-dispatcher may report speaking before any sound can go out). While
// Qt's engine is still being made (speech-dispatcher lists every voice first), only a silent sound server
// counts.
// Qt 6.4's flite plug-in ends the program when it cannot open its sound output, which it cannot while Qt
// Multimedia's connection to the sound server is down (the server crashed, restarted or went away). So
// before a say reaches flite a sound output is opened and closed again, on a thread of the adaptor's own
// that lasts until the application object goes (Qt Multimedia's connection is first made there, so that
// it is made anew, about 3 s after a server's end); while none can be opened the say tries again for up
// to 10 s, then is refused, and while the sound server does not answer it waits. Left open: a server
// that goes between that look and flite's own opening; a server that ends while a sound output is being
// opened, which holds that thread for ever (Qt waits for the stream), and every later flite say waits
// until it is stopped; and Qt gives up its connection once no server at all is there when it tries anew
// (flite is then refused until the program starts again).

#include "platform/tts/text_to_speech_engine.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

class QThread;

class QtTextToSpeechEngine final : public TextToSpeechEngine {
 public:
  // `engine` names a Qt plug-in ("flite"); empty takes "speechd" when it connects, else "flite", else
  // Qt's default.
  explicit QtTextToSpeechEngine(const QString& engine = {}, QObject* parent = nullptr);
  ~QtTextToSpeechEngine() override;

  QCoro::Task<void> setLanguage(QString tag) override;
  QCoro::Task<void> setSpeechRate(double rate) override;
  QCoro::Task<void> setPitch(double pitch) override;
  QCoro::Task<int> speak(QString text) override;
  QCoro::Task<void> stop() override;
  bool isWaiting() const override { return waiting_; }
  bool waitsForSoundSystem() const override { return waitingForSound_; }

  // The Qt plug-in that speaks ("speechd", "flite"), once Qt's engine has been made.
  QCoro::Task<QString> engineName();

  // Qt's rate for a card rate, and Qt's pitch for a card pitch: monotonic, clamped to -1..1.
  static double qtRate(double rate);
  static double qtPitch(double pitch);

  // Waits up to `bound` for the threads of engines that have gone to end; one held by a speech or sound
  // server that does not answer is left behind, so the program can end. True when none is left.
  static bool waitForThreads(std::chrono::milliseconds bound);
  // Called once the program has begun to end: a thread of an engine that has gone and that goes on from
  // now leaves Qt's engine undestroyed, so that it never tears Qt's speech down while the program's exit
  // tears Qt down (the program's end releases what it holds). A thread already inside Qt's teardown
  // finishes it within the bounded wait or is left behind there.
  static void programEnds();

 private:
  struct Link;
  class Side;

  template <typename Work>
  void post(Work work);
  bool outstanding() const;
  void updateWaiting();
  void probeSoundServer();
  void setWaiting(bool waiting);
  void setWaitingForSound(bool forSound);

  void made();
  void requestDone();
  void probed(bool answers);
  void probeEnded();
  void started(quint64 utterance);
  void ended(quint64 utterance, bool stopped);
  void failedWith(quint64 utterance, const QString& message);

  std::shared_ptr<Link> link_;
  Side* side_ = nullptr;  // lives on the engine's thread
  QThread* thread_ = nullptr;
  QFuture<QString> name_;

  // Calls posted to the thread and not yet carried out, the making of Qt's engine included.
  int pending_ = 0;
  bool made_ = false;
  // The newest utterance (numbered from 1) and whether it is under way: said and not ended, refused or
  // stopped; `started_` once Qt reported its speech.
  quint64 utterance_ = 0;
  bool live_ = false;
  bool started_ = false;
  // Whether the sound server answered since the newest utterance was said, whether its newest answer
  // was silence, and whether a probe runs (or pauses before the next) now.
  bool serverAnswers_ = false;
  bool serverSilent_ = false;
  bool probing_ = false;
  // Whether the probe that runs now is still wanted; it ends (and its connection goes) once not.
  std::shared_ptr<std::atomic<bool>> probeWanted_;
  QElapsedTimer outstandingFor_;
  QTimer waitingTimer_;
  bool waiting_ = false;
  // Waiting, and the sound server's newest answer was silence.
  bool waitingForSound_ = false;
};
