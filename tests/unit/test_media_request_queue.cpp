// The program's copy of the engine's queue of camera, microphone and screen requests, driven
// against a model of the engine as Qt 6.4 behaves (tried): it keeps the requests in arrival
// order, applies every answer to the oldest, tells of each request as it arrives and, in a task
// it posts after an answer that leaves requests behind, of the oldest one again; it drops the
// requests of a document that goes without a word.
#include <QtTest>

#include <deque>
#include <map>
#include <optional>
#include <string>

#include "shell/capture/media_request_queue.h"
#include "shell/document/document_tracker.h"

namespace {

using shell::DocumentTracker;
using shell::capture::MediaRequest;
using shell::capture::MediaRequestQueue;

constexpr int kCamera = 1;
constexpr int kScreen = 2;
const std::string kOrigin = "https://meet.example/";

// The page's side (the queue, the camera answered at once, the screen asked about) and the
// engine's.
class Page {
  public:
    Page() { navigate(); }

    // One step: "screen" or "camera" (a request arrives), "run" (the engine runs the tasks it
    // posted), "share" or "cancel" (the user answers the open question), "navigate" (another
    // document commits).
    void step(const QString& word) {
        if (word == QLatin1String("screen")) {
            arrive(kScreen);
        } else if (word == QLatin1String("camera")) {
            arrive(kCamera);
        } else if (word == QLatin1String("run")) {
            for (; posted_ > 0; --posted_) {
                if (!engine_.empty()) {
                    const Engine& oldest = engine_.front();
                    decide(queue_.told({kOrigin, oldest.feature, document_.ticket()}).next);
                }
            }
        } else if (word == QLatin1String("share") || word == QLatin1String("cancel")) {
            QVERIFY2(question_, "no question is open");
            const MediaRequest asked = *std::exchange(question_, std::nullopt);
            answer(asked, word == QLatin1String("share"));
        } else if (word == QLatin1String("navigate")) {
            navigate();
        } else {
            QFAIL(qPrintable("unknown step " + word));
        }
    }

    // What each request got, in arrival order: "live", "refused" or "dropped".
    QString outcomes() const {
        QStringList words;
        for (const auto& [number, outcome] : outcomes_) {
            words << QStringLiteral("%1:%2").arg(number).arg(outcome);
        }
        return words.join(QLatin1Char(' '));
    }
    int questions() const { return questions_; }
    std::size_t left() const { return queue_.size(); }
    std::size_t left_in_engine() const { return engine_.size(); }
    bool question_open() const { return question_.has_value(); }

  private:
    struct Engine {
        int number;
        int feature;
        std::uint64_t generation;
    };

    void arrive(int feature) {
        engine_.push_back({++arrived_, feature, document_.generation()});
        decide(queue_.told({kOrigin, feature, document_.ticket()}).next);
    }

    void decide(std::optional<MediaRequest> next) {
        if (!next) {
            return;
        }
        if (next->feature == kScreen) {
            QVERIFY2(!question_, "a second question while one is open");
            question_ = next;
            ++questions_;
        } else {
            answer(*next, true);
        }
    }

    void answer(const MediaRequest& request, bool granted) {
        if (!queue_.answer(request.id) || engine_.empty()) {
            return;
        }
        const Engine oldest = engine_.front();
        engine_.pop_front();
        // The answer's flags intersected with what the oldest asked for.
        outcomes_[oldest.number] =
            granted && oldest.feature == request.feature ? "live" : "refused";
        if (!engine_.empty()) {
            ++posted_;
        }
    }

    void navigate() {
        document_.navigation_started(kOrigin);
        document_.navigation_finished(kOrigin, true);
        std::erase_if(engine_, [this](const Engine& request) {
            if (request.generation == document_.generation()) {
                return false;
            }
            outcomes_[request.number] = "dropped";
            return true;
        });
        const auto next = queue_.drop_gone(document_);
        if (question_ && (!queue_.deciding() || queue_.deciding()->id != question_->id)) {
            question_.reset();  // the question about it closes unanswered
        }
        decide(next);
    }

    DocumentTracker document_;
    MediaRequestQueue queue_;
    std::deque<Engine> engine_;
    int arrived_ = 0;
    int posted_ = 0;
    std::map<int, QString> outcomes_;
    std::optional<MediaRequest> question_;
    int questions_ = 0;
};

}  // namespace

class MediaRequestQueueTest : public QObject {
    Q_OBJECT
  private slots:
    void answers_in_arrival_order_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("outcomes");
        QTest::addColumn<int>("questions");

        QTest::newRow("a camera request while the question is open waits its turn")
            << "screen camera share run"
            << "1:live 2:live" << 1;
        QTest::newRow("a cancelled question, then the camera") << "screen camera cancel run"
                                                               << "1:refused 2:live" << 1;
        QTest::newRow("two screen requests: a question each, in turn")
            << "screen screen share run share run"
            << "1:live 2:live" << 2;
        QTest::newRow("the engine telling of the oldest again is no new request")
            << "screen screen cancel run run share run"
            << "1:refused 2:live" << 2;
        QTest::newRow("a request that arrives before the engine tells of the oldest again")
            << "screen camera share camera run run"
            << "1:live 2:live 3:live" << 1;
        QTest::newRow("a reload while the question is open: the next document is asked once")
            << "screen navigate screen share run"
            << "1:dropped 2:live" << 2;
        QTest::newRow("requests waiting behind the question go with its document")
            << "screen camera navigate camera run"
            << "1:dropped 2:dropped 3:live" << 1;
        QTest::newRow("a navigation while the engine is to tell of the oldest again")
            << "screen camera share navigate run camera"
            << "1:live 2:dropped 3:live" << 1;
        QTest::newRow("cameras only") << "camera camera run camera run"
                                      << "1:live 2:live 3:live" << 0;
    }
    void answers_in_arrival_order() {
        QFETCH(QString, steps);
        QFETCH(QString, outcomes);
        QFETCH(int, questions);
        Page page;
        for (const QString& word : steps.split(QLatin1Char(' '))) {
            page.step(word);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        QCOMPARE(page.outcomes(), outcomes);
        QCOMPARE(page.questions(), questions);
        QVERIFY(!page.question_open());
        // Nothing is left waiting, on either side.
        QCOMPARE(page.left(), std::size_t(0));
        QCOMPARE(page.left_in_engine(), std::size_t(0));
    }

    // Only the request being decided can be answered, once.
    void a_stale_answer_changes_nothing() {
        DocumentTracker document;
        MediaRequestQueue queue;
        const auto first = queue.told({kOrigin, kScreen, document.ticket()});
        const auto second = queue.told({kOrigin, kCamera, document.ticket()});
        QVERIFY(first.next);
        QCOMPARE(first.next->id, first.added);
        QVERIFY(!second.next);
        QVERIFY(!queue.answer(second.added));
        QVERIFY(queue.answer(first.added));
        QVERIFY(!queue.answer(first.added));
        QCOMPARE(queue.size(), std::size_t(1));
        // The camera request waits for the engine to tell of it again.
        QVERIFY(!queue.deciding());
        const auto retold = queue.told({kOrigin, kCamera, document.ticket()});
        QCOMPARE(retold.added, std::uint64_t(0));
        QVERIFY(retold.next);
        QCOMPARE(retold.next->id, second.added);
    }
};

QTEST_GUILESS_MAIN(MediaRequestQueueTest)
#include "test_media_request_queue.moc"
