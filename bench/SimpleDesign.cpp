#include "SimpleDesign.h"

#include <jansson.h>

#include <atomic>
#include <chrono>
#include <cmath>

#include "external/tessel/tessel.h"
#include "support/ParameterBlocks.h"

namespace simple {

struct Registry::Task {
    std::atomic<double> progress{0.0};
    std::atomic<int> code{0};
    std::atomic<bool> finished{false};

    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;  // guarded by mutex

    IFactoryConv* factory = nullptr;
    std::string source;
    std::string destination;
    int priority = 1;
    VideoParams video{};
    AudioParams audio{};
    boost::thread thread;

    bool cancelRequested() {
        std::lock_guard<std::mutex> lock(mutex);
        return cancelled;
    }

    void run() {
        IMediaTranscoder* transcoder = nullptr;
        if (factory->createTranscoder(0, source.c_str(), &transcoder, video.container,
                                      video.videoCodec, audio.audioFormat) != 0 ||
            transcoder == nullptr) {
            code.store(-7);
        } else {
            transcoder->setOption("ConvPriority", std::to_string(priority).c_str());
            transcoder->setVideoParams(&video);
            transcoder->setAudioParams(&audio);
            if (transcoder->open(source.c_str()) == 0 && transcoder->save(destination.c_str(), 0) == 0) {
                poll(transcoder);
            }
            transcoder->close();
        }
        finished.store(true, std::memory_order_release);
    }

    void poll(IMediaTranscoder* transcoder) {
        std::unique_lock<std::mutex> lock(mutex);
        while (!cancelled) {
            lock.unlock();
            const double percent = transcoder->getProgress();
            if (std::isnan(percent) || percent >= 100.0) {
                return;
            }
            progress.store(percent, std::memory_order_release);
            lock.lock();
            changed.wait_for(lock, std::chrono::milliseconds(200), [this] { return cancelled; });
        }
    }
};

namespace {

std::string narrow(const char16_t* path) {
    std::string text;
    for (; *path != 0; ++path) {
        text.push_back(static_cast<char>(*path));
    }
    return text;
}

int member(json_t* root, const char* name) {
    return static_cast<int>(json_integer_value(json_object_get(root, name)));
}

IFactoryConv* sharedFactory() {
    static IFactoryConv* const factory = [] {
        IFactoryConv* made = nullptr;
        return createFactoryConv(&made) ? made : nullptr;
    }();
    return factory;
}

}  // namespace

Registry::Registry() = default;

Registry::~Registry() {
    for (auto& entry : tasks_) {
        {
            std::lock_guard<std::mutex> lock(entry.second->mutex);
            entry.second->cancelled = true;
        }
        entry.second->changed.notify_all();
        entry.second->thread.join();
    }
}

uint64_t Registry::start(const char16_t* source, const char16_t* destination, const char* json) {
    json_error_t error;
    json_t* root = json_loads(json, 0, &error);
    if (root == nullptr) {
        return 0;
    }
    auto task = std::make_unique<Task>();
    task->video.container = member(root, "Container");
    task->video.videoCodec = member(root, "VideoCodec");
    task->video.videoWidth = member(root, "VideoWidth");
    task->video.videoHeight = member(root, "VideoHeight");
    task->audio.audioFormat = member(root, "AudioFormat");
    task->audio.audioChannels = member(root, "AudioChannels");
    task->priority = member(root, "ConvPriority");
    json_decref(root);
    task->factory = sharedFactory();
    task->factory->setAcceleration(false);
    task->source = narrow(source);
    task->destination = narrow(destination);
    Task* const running = task.get();
    task->thread = boost::thread([running] { running->run(); });
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t id = ++lastId_;
    tasks_.emplace(id, std::move(task));
    return id;
}

bool Registry::query(uint64_t id, double* progress, int* code) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = tasks_.find(id);
    if (found == tasks_.end()) {
        return false;
    }
    const Task& task = *found->second;
    const bool finished = task.finished.load(std::memory_order_acquire);
    *code = task.code.load(std::memory_order_acquire);
    *progress = finished ? 100.0 : task.progress.load(std::memory_order_acquire);
    return true;
}

bool Registry::close(uint64_t id) {
    std::unique_ptr<Task> task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = tasks_.find(id);
        if (found == tasks_.end()) {
            return false;
        }
        task = std::move(found->second);
        tasks_.erase(found);
    }
    {
        std::lock_guard<std::mutex> lock(task->mutex);
        task->cancelled = true;
    }
    task->changed.notify_all();
    task->thread.join();
    return true;
}

}  // namespace simple
