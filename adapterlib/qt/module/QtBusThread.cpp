#include "adapterlib/qt/module/QtBusThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Lives on the bus thread; a posted event makes it run the queued jobs. A plain event rather than
// a queued functor: Qt hands the event over with its own (uninstrumented) synchronisation and
// our code touches no memory of it but its type, so ThreadSanitizer sees only our queue.
class Waker : public QObject {
public:
    explicit Waker(std::function<void()> drain) : drain_(std::move(drain)) {}

    static constexpr QEvent::Type kWake = QEvent::User;

    bool event(QEvent* event) override
    {
        if (event->type() != kWake)
            return QObject::event(event);
        drain_();
        return true;
    }

private:
    std::function<void()> drain_;
};

struct QueuedJob {
    QtBusThread::Job job;
    std::shared_ptr<bool> done;  // set when a caller waits for it
};

class BusThread {
public:
    // Starts the thread (on the program's Qt application, or on a private one of its own).
    static std::unique_ptr<BusThread> start();
    ~BusThread();

    bool onThread() const { return QThread::currentThread() == thread_; }
    bool post(QtBusThread::Job job, std::shared_ptr<bool> done);
    // Waits until the job flagged by `done` has run.
    void waitFor(const std::shared_ptr<bool>& done);
    // Stops taking jobs, runs `last` on the bus thread, ends the thread and joins it.
    void stop(QtBusThread::Job last);
    // Runs the queued jobs; on the bus thread only.
    void drain();

private:
    BusThread() = default;
    // Queues a job; `last` closes the queue behind it.
    bool enqueue(QtBusThread::Job job, std::shared_ptr<bool> done, bool last);
    void runPrivateApplication();

    std::mutex mutex_;
    std::condition_variable jobDone_;
    std::condition_variable started_;
    std::deque<QueuedJob> jobs_;
    bool accepting_ = false;
    bool draining_ = false;  // only touched on the bus thread
    QThread* thread_ = nullptr;
    QObject* waker_ = nullptr;  // lives on the bus thread; its wake events run the drain
    std::unique_ptr<QThread> qthread_;  // with an application object
    std::thread privateThread_;          // without one
};

std::unique_ptr<BusThread> BusThread::start()
{
    std::unique_ptr<BusThread> bus(new BusThread);
    if (QCoreApplication::instance() != nullptr) {
        bus->qthread_ = std::make_unique<QThread>();
        bus->qthread_->setObjectName(QStringLiteral("QDM2600_BEX_CAN bus"));
        bus->waker_ = new Waker([raw = bus.get()] { raw->drain(); });
        bus->waker_->moveToThread(bus->qthread_.get());
        QObject::connect(bus->qthread_.get(), &QThread::finished, bus->waker_, &QObject::deleteLater);
        bus->thread_ = bus->qthread_.get();
        bus->accepting_ = true;
        bus->qthread_->start();
        return bus;
    }
    BusThread* raw = bus.get();
    raw->privateThread_ = std::thread([raw] { raw->runPrivateApplication(); });
    std::unique_lock lock(raw->mutex_);
    raw->started_.wait(lock, [raw] { return raw->thread_ != nullptr; });
    return bus;
}

void BusThread::runPrivateApplication()
{
    static int argc = 1;
    static char name[] = "QDM2600_BEX_CAN";
    static char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    Waker waker([this] { drain(); });
    {
        std::lock_guard lock(mutex_);
        waker_ = &waker;
        thread_ = QThread::currentThread();
        accepting_ = true;
    }
    started_.notify_all();
    QCoreApplication::exec();
    // Events still queued for objects of this thread die with the application.
}

BusThread::~BusThread() = default;

bool BusThread::post(QtBusThread::Job job, std::shared_ptr<bool> done)
{
    return enqueue(std::move(job), std::move(done), false);
}

bool BusThread::enqueue(QtBusThread::Job job, std::shared_ptr<bool> done, bool last)
{
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (!accepting_)
            return false;
        accepting_ = !last;
        wake = jobs_.empty();
        jobs_.push_back({std::move(job), std::move(done)});
    }
    if (wake)
        QCoreApplication::postEvent(waker_, new QEvent(Waker::kWake));
    return true;
}

void BusThread::drain()
{
    if (draining_)
        return;  // a job is running a nested event loop; the outer drain continues after it
    draining_ = true;
    for (;;) {
        QueuedJob next;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty())
                break;
            next = std::move(jobs_.front());
            jobs_.pop_front();
        }
        next.job();
        if (next.done) {
            std::lock_guard lock(mutex_);
            *next.done = true;
        }
        jobDone_.notify_all();
    }
    draining_ = false;
}

void BusThread::waitFor(const std::shared_ptr<bool>& done)
{
    std::unique_lock lock(mutex_);
    jobDone_.wait(lock, [&] { return *done; });
}

void BusThread::stop(QtBusThread::Job last)
{
    const bool isPrivate = !qthread_;
    auto done = std::make_shared<bool>(false);
    QtBusThread::Job finish = [last = std::move(last), isPrivate] {
        last();
        if (isPrivate)
            QCoreApplication::exit(0);
        else
            QThread::currentThread()->quit();
    };
    if (!enqueue(std::move(finish), done, true))
        return;
    waitFor(done);
    if (qthread_)
        qthread_->wait();
    else
        privateThread_.join();
}

std::mutex busMutex;  // guards the pointers below; never held while waiting for the bus thread
std::shared_ptr<BusThread> currentBus;
std::map<int, QtBusThread::Job> closers;
int lastCloserId = 0;
bool postRoutineAdded = false;

void shutdownAtApplicationEnd() { QtBusThread::shutdown(); }

std::shared_ptr<BusThread> bus(bool startIfNeeded)
{
    std::lock_guard lock(busMutex);
    if (!currentBus && startIfNeeded) {
        const bool withApplication = QCoreApplication::instance() != nullptr;
        currentBus = BusThread::start();
        if (withApplication && !postRoutineAdded) {
            // The application's own objects go first: end the bus thread while Qt still runs.
            qAddPostRoutine(shutdownAtApplicationEnd);
            postRoutineAdded = true;
        }
    }
    return currentBus;
}

// Ends the bus thread when the module is unloaded or the process exits.
struct ShutdownAtUnload {
    ~ShutdownAtUnload() { QtBusThread::shutdown(); }
} shutdownAtUnload;

} // namespace

bool QtBusThread::call(Job job, bool start)
{
    const auto thread = bus(start);
    if (!thread)
        return false;
    if (thread->onThread()) {
        job();
        return true;
    }
    auto done = std::make_shared<bool>(false);
    if (!thread->post(std::move(job), done))
        return false;
    thread->waitFor(done);
    return true;
}

bool QtBusThread::post(Job job)
{
    const auto thread = bus(false);
    return thread && thread->post(std::move(job), nullptr);
}

int QtBusThread::addCloser(Job closer)
{
    std::lock_guard lock(busMutex);
    closers.emplace(++lastCloserId, std::move(closer));
    return lastCloserId;
}

void QtBusThread::removeCloser(int id)
{
    std::lock_guard lock(busMutex);
    closers.erase(id);
}

void QtBusThread::shutdown()
{
    std::shared_ptr<BusThread> ending;
    {
        std::lock_guard lock(busMutex);
        // The bus thread cannot end itself; leaving it running keeps it from being destroyed here.
        if (currentBus && currentBus->onThread())
            return;
        ending = std::move(currentBus);
    }
    if (!ending)
        return;
    ending->stop([] {
        std::map<int, Job> closing;
        {
            std::lock_guard lock(busMutex);
            closing.swap(closers);
        }
        for (auto& [id, closer] : closing)
            closer();
    });
}
