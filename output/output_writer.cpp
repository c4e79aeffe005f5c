#include "output/output_writer.hpp"

#include <pthread.h>

#include <csignal>
#include <utility>

namespace surge {

OutputWriter::OutputWriter(std::function<void()> write) : write_(std::move(write)) {
  // Signals go to the loop's thread (a stop signal ends the run in order
  // there): the writer's thread starts with every signal blocked.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    thread_ = std::thread([this] { loop(); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

OutputWriter::~OutputWriter() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !posted_; });
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void OutputWriter::post() {
  {
    const std::lock_guard lock(mutex_);
    posted_ = true;
  }
  changed_.notify_all();
}

void OutputWriter::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !posted_; });
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void OutputWriter::settle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !posted_; });
}

void OutputWriter::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return posted_ || ending_; });
    if (!posted_) return;
    lock.unlock();
    std::exception_ptr failed;
    try {
      write_();
    } catch (...) {
      failed = std::current_exception();
    }
    lock.lock();
    failure_ = failed;
    posted_ = false;
    changed_.notify_all();
  }
}

void AlarmAfterWrites::raise(const ModelState& s, int I, int J, double FRIC) {
  if (writer_) writer_->settle();
  alarm_.raise(s, I, J, FRIC);
}

}  // namespace surge
