#pragma once

// What a recording makes of a move of its record stream to another source.
//
// The sound server moves a stream of its own accord when the source it records goes (a microphone
// unplugged): its rescue puts the stream on what is left, often only the monitor of the speakers. The
// student moves it on purpose, in the desktop's mixer, to any source: a monitor of the speakers too, to
// take the sound of a video or an online lecture. A move counts as the rescue only when the source the
// recording was on is gone. A recording on a microphone is not carried onto a monitor by the rescue;
// every other move is followed. Until a move is judged, what the stream delivers waits (`Hold`).

#include <QByteArray>

#include <optional>

namespace moved_source {

// A fact about a source as the server's answer tells it; `unknown` when the answer was an error.
enum class Known { yes, no, unknown };

enum class Verdict {
  askPrevious,  // whether the source the recording was on is still there decides
  follow,       // the student's move: the recording goes on from the new source, which is its source now
  followRescue,  // the server's rescue to a source the recording may take: it goes on from there, and an
                 // input opened again goes back to the source it was on once that is back
  refuse,        // what the new source delivers is left out and the stream is reported failed
};

// `onMicrophone`: the source the recording is on is a microphone (a recording on a monitor follows
// every move). `newIsMonitor`: whether the source moved to is a monitor of the speakers.
// `previousThere`: whether the source the recording was on is still there; none while not asked. A
// move that cannot be told from the rescue counts as one; a monitor that cannot be told from a
// microphone counts as a monitor.
Verdict judge(bool onMicrophone, Known newIsMonitor, std::optional<Known> previousThere = std::nullopt);

// The audio of a stream while a move (or its opening) is judged: it waits, then passes on or is left
// out. A stream holds from its opening until its source is known.
class Hold {
 public:
  bool holding() const { return holding_; }
  bool refused() const { return refused_; }
  // Audio arrived: what passes on at once (nothing while holding or after a refusal).
  QByteArray arrived(QByteArray data);
  // A move: what arrives from here on waits.
  void hold();
  // The move is followed: what waited passes on, and so does what arrives from here on.
  QByteArray follow();
  // The move is refused: what waited and everything after it is left out.
  void refuse();
  // The stream ends: what still waits is handed over with the rest of the recording (a stop lets the
  // check under way end first, so that it is the recording's); nothing after a refusal.
  QByteArray stopped();

 private:
  bool holding_ = true;
  bool refused_ = false;
  QByteArray held_;
};

}  // namespace moved_source
