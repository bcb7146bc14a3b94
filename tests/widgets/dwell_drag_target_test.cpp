#include "widgets/kit/dwell_drag_target.h"

#include <gtest/gtest.h>

#include "widgets/drag_test_support.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

struct TaskIds {
  QString id;
};
struct EventIds {
  QString id;
};

// A dwell strip of task payloads lying over a plain target that takes
// every drop, and a source to the left.
struct DwellRig {
  DragHarness h;
  Pad* source = new Pad(h.screen(), {10, 10, 100, 40});
  Pad* beneath = new Pad(h.screen(), {200, 100, 400, 200});
  Pad* strip = new Pad(beneath, {0, 150, 400, 50});
  Pad* empty = new Pad(h.screen(), {200, 400, 100, 100});
  QStringList calls;
  std::optional<QString> refusal;
  DragPayload payload = DragPayload::of(TaskIds{"t1"});
  QPointer<DwellDragTarget> dwell;
  QList<DwellState> looks;

  explicit DwellRig(bool acceptRefused = false) {
    new DropTarget(beneath, {.willAccept = [](const DragPayload&, QPoint) { return true; },
                             .move = {},
                             .leave = {},
                             .drop = [this](const DropDetails&) { calls << "beneath"; }});
    dwell = new DwellDragTarget(
        strip,
        {.takes = payloadIs<TaskIds>,
         .refusalFor = [this](const DragPayload&) { return refusal; },
         .acceptRefused = acceptRefused,
         .onArmedDrop =
             [this](const DropDetails& d) { calls << "armed " + d.payload.as<TaskIds>()->id; },
         .onDrop = [this](const DropDetails& d) { calls << "drop " + d.payload.as<TaskIds>()->id; },
         .onRefusedDrop = [this](const QString& s) { calls << "refused " + s; }});
    QObject::connect(dwell, &DwellDragTarget::stateChanged, [this](DwellState s) { looks << s; });
    new DragSource(source, [this] { return payload; }, {});
    h.show();
  }
  void start() { h.startDrag(source, {10, 10}); }
  void enter() { h.moveTo(strip, {100, 25}); }
  void leave() { h.moveTo(empty, {5, 5}); }
  void drop() { h.release(strip, {120, 25}); }
};

}  // namespace

TEST(DwellDragTarget, AQuickDropCallsOnDropAndOneAfterTheDwellOnArmedDrop) {
  const struct {
    int restMs;
    const char* call;
    DwellState look;
  } cases[] = {{0, "drop t1", DwellState::hovered},
               {400, "drop t1", DwellState::hovered},
               {449, "drop t1", DwellState::hovered},
               {450, "armed t1", DwellState::armed},
               {2000, "armed t1", DwellState::armed}};
  DwellRig r;
  for (const auto& c : cases) {
    r.calls.clear();
    r.start();
    r.enter();
    r.h.advance(c.restMs);
    EXPECT_EQ(r.dwell->state(), c.look) << c.restMs;
    r.drop();
    EXPECT_EQ(r.calls, QStringList{c.call}) << c.restMs;
    EXPECT_EQ(r.dwell->state(), DwellState::idle);
  }
}

TEST(DwellDragTarget, LeavingRestartsTheCount) {
  DwellRig r;
  EXPECT_EQ(r.dwell->state(), DwellState::idle) << "nothing over it";
  r.start();
  r.enter();
  r.h.advance(400);
  r.leave();
  EXPECT_EQ(r.dwell->state(), DwellState::idle);
  r.enter();
  r.h.advance(400);
  EXPECT_EQ(r.dwell->state(), DwellState::hovered) << "a fresh 450 ms";
  r.h.advance(50);
  EXPECT_EQ(r.dwell->state(), DwellState::armed);
  r.leave();
  EXPECT_EQ(r.looks, QList<DwellState>({DwellState::hovered, DwellState::idle, DwellState::hovered,
                                        DwellState::armed, DwellState::idle}));
  r.enter();
  r.drop();
  EXPECT_EQ(r.calls, QStringList{"drop t1"}) << "leaving disarmed it";
}

TEST(DwellDragTarget, ARefusedPayloadNeverArmsAndFallsBeneathUnlessTakenForItsSentence) {
  const struct {
    bool acceptRefused;
    QStringList calls;
  } cases[] = {{false, {"beneath"}}, {true, {"refused Not in this batch"}}};
  for (const auto& c : cases) {
    DwellRig r(c.acceptRefused);
    r.refusal = QStringLiteral("Not in this batch");
    r.start();
    r.enter();
    r.h.advance(2000);
    EXPECT_EQ(r.dwell->state(), DwellState::refused) << c.acceptRefused;
    r.drop();
    EXPECT_EQ(r.calls, c.calls) << c.acceptRefused;
    EXPECT_EQ(r.dwell->state(), DwellState::idle);
  }
}

TEST(DwellDragTarget, TheDropFollowsTheAnswerAtTheDrop) {
  const std::optional<QString> no;
  const std::optional<QString> sentence = QStringLiteral("Already in this batch");
  const struct {
    bool acceptRefused;
    std::optional<QString> whileHovering, atDrop;
    int restMs;
    QStringList calls;
  } cases[] = {
      {true, no, sentence, 0, {"refused Already in this batch"}},
      {true, no, sentence, 500, {"refused Already in this batch"}},
      {true, sentence, no, 0, {"drop t1"}},
      {false, no, sentence, 500, {"beneath"}},
      {false, sentence, no, 0, {"drop t1"}},
  };
  for (const auto& c : cases) {
    DwellRig r(c.acceptRefused);
    r.refusal = c.whileHovering;
    r.start();
    r.enter();
    r.h.advance(c.restMs);
    r.refusal = c.atDrop;
    r.drop();
    EXPECT_EQ(r.calls, c.calls) << c.acceptRefused << " " << c.restMs;
  }
}

TEST(DwellDragTarget, OtherPayloadsPassByUnseen) {
  DwellRig r;
  r.payload = DragPayload::of(EventIds{"e1"});
  r.start();
  r.enter();
  r.h.advance(1000);
  EXPECT_EQ(r.dwell->state(), DwellState::idle);
  r.drop();
  EXPECT_EQ(r.calls, QStringList{"beneath"});
}

TEST(DwellDragTarget, EscapeAndDisposalCancelTheDwell) {
  DwellRig r;
  r.start();
  r.enter();
  r.h.advance(450);
  QTest::keyClick(r.source, Qt::Key_Escape);
  EXPECT_EQ(r.dwell->state(), DwellState::idle);
  r.drop();
  EXPECT_TRUE(r.calls.isEmpty());

  r.start();
  r.enter();
  r.h.advance(100);
  delete r.strip;
  EXPECT_TRUE(r.dwell.isNull());
  r.h.advance(1000);
  r.h.release(r.beneath, {120, 175});
  EXPECT_EQ(r.calls, QStringList{"beneath"}) << "the strip's place is the target beneath now";
}
