#include "server/cluster/redis_client.h"

#include <hiredis/hiredis.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/errors.h"
#include "base/log.h"
#include "base/promise.h"

namespace tamrik::server::cluster {
namespace {

using namespace std::chrono_literals;

constexpr timeval kConnectLimit{1, 0};
// A command connection that hears nothing this long after sending counts as lost: a hung Redis is
// noticed, and the commands are sent again once it answers.
constexpr timeval kCommandLimit{2, 0};
constexpr timeval kNoLimit{0, 0};
constexpr std::chrono::milliseconds kFirstRetry = 100ms;
constexpr std::chrono::milliseconds kLastRetry = 1s;
// Commands sent before their replies are read; more wait for the next batch.
constexpr std::size_t kBatchLimit = 512;

struct ContextFree {
  void operator()(redisContext* context) const { redisFree(context); }
};
using Context = std::unique_ptr<redisContext, ContextFree>;
struct ReplyFree {
  void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using OwnedReply = std::unique_ptr<redisReply, ReplyFree>;

RedisReply copied(const redisReply& reply) {
  RedisReply copy;
  switch (reply.type) {
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
    case REDIS_REPLY_ERROR:
      copy.kind = reply.type == REDIS_REPLY_STRING   ? RedisReply::Kind::string
                  : reply.type == REDIS_REPLY_STATUS ? RedisReply::Kind::status
                                                     : RedisReply::Kind::error;
      copy.text.assign(reply.str, reply.len);
      break;
    case REDIS_REPLY_INTEGER:
      copy.kind = RedisReply::Kind::integer;
      copy.integer = reply.integer;
      break;
    case REDIS_REPLY_ARRAY:
      copy.kind = RedisReply::Kind::array;
      copy.elements.reserve(reply.elements);
      for (std::size_t i = 0; i < reply.elements; ++i) copy.elements.push_back(copied(*reply.element[i]));
      break;
    default:
      break;
  }
  return copy;
}

void append(redisContext* context, const std::vector<std::string>& arguments) {
  std::vector<const char*> pointers;
  std::vector<std::size_t> lengths;
  pointers.reserve(arguments.size());
  lengths.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.data());
    lengths.push_back(argument.size());
  }
  redisAppendCommandArgv(context, static_cast<int>(arguments.size()), pointers.data(), lengths.data());
}

// hiredis writes with write(): on a connection that Redis closed, SIGPIPE would end the process. Blocked
// on this thread, the write fails with EPIPE instead and the connection counts as lost.
void ignoreBrokenPipes() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// Why the connection failed, in words for a log line.
std::string failureOf(const redisContext& context) {
  if (context.err == REDIS_ERR_IO && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    return "Redis did not answer within " + std::to_string(kCommandLimit.tv_sec) + " s";
  }
  return context.errstr;
}

// The next reply; none when the connection failed (see failureOf).
std::optional<RedisReply> nextReply(redisContext* context) {
  void* raw = nullptr;
  if (redisGetReply(context, &raw) != REDIS_OK) return std::nullopt;
  const OwnedReply reply(static_cast<redisReply*>(raw));
  return copied(*reply);
}

// The name a connection shows in CLIENT LIST, which takes no spaces.
std::string connectionName(std::string name) {
  std::replace_if(name.begin(), name.end(), [](char c) { return c <= ' ' || c == 0x7f; }, '-');
  return name.empty() ? "tamrik" : name;
}

struct Connection {
  Context context;
  std::string failure;  // why there is no context
};

Connection open(const RedisAddress& address) {
  Context context(address.socketPath.empty()
                      ? redisConnectWithTimeout(address.host.c_str(), address.port, kConnectLimit)
                      : redisConnectUnixWithTimeout(address.socketPath.c_str(), kConnectLimit));
  if (!context) return {nullptr, "out of memory"};
  if (context->err != 0) return {nullptr, context->errstr};
  redisSetTimeout(context.get(), kCommandLimit);
  return {std::move(context), {}};
}

// Makes an open connection ready for commands: authenticated, on its database, named. Says why it
// could not, never with the password.
std::optional<std::string> prepare(redisContext* context, const RedisAddress& address, const std::string& name) {
  const auto ask = [&](std::vector<std::string> arguments, const std::string& what) -> std::optional<std::string> {
    append(context, arguments);
    const std::optional<RedisReply> reply = nextReply(context);
    if (!reply) return failureOf(*context);
    if (reply->isError()) return what + ": " + reply->text;
    return std::nullopt;
  };
  std::optional<std::string> failure;
  if (!address.password.empty()) {
    failure = address.user.empty() ? ask({"AUTH", address.password}, "authentication failed")
                                   : ask({"AUTH", address.user, address.password}, "authentication failed");
  }
  if (!failure && address.database != 0) {
    failure = ask({"SELECT", std::to_string(address.database)}, "no database " + std::to_string(address.database));
  }
  if (!failure) failure = ask({"CLIENT", "SETNAME", connectionName(name)}, "the connection cannot be named");
  return failure;
}

}  // namespace

// What the loop's thread alone touches; the threads' posts reach it through a weak pointer, so that
// those still queued when the client is gone do nothing.
struct LoopSide {
  RedisStatus status = RedisStatus::connecting;
  RedisStatus subscription = RedisStatus::disconnected;
  Listeners<RedisStatus> statusListeners;
  Listeners<RedisStatus> subscriptionListeners;
  std::map<std::uint64_t, Promise<RedisReply>> waiting;
  std::uint64_t nextId = 1;
  std::function<void(std::string)> onMessage;
};

class RedisClient::Impl {
 public:
  Impl(EventLoop& loop, RedisAddress address, std::string name, std::optional<std::string> subscribeTo,
       std::function<void(std::string)> onMessage)
      : address_(std::move(address)),
        name_(std::move(name)),
        subscribeTo_(std::move(subscribeTo)),
        poster_(loop.poster()) {
    side_->onMessage = std::move(onMessage);
    if (subscribeTo_) side_->subscription = RedisStatus::connecting;
  }

  void start() {
    commands_ = std::thread([this] {
      ignoreBrokenPipes();
      runCommands();
    });
    if (subscribeTo_) {
      subscription_ = std::thread([this] {
        ignoreBrokenPipes();
        runSubscription();
      });
    }
  }

  // Ends both threads: a blocking read ends at once with its socket shut down.
  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      for (const int fd : {commandFd_, subscriptionFd_}) {
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
      }
    }
    wake_.notify_all();
    if (commands_.joinable()) commands_.join();
    if (subscription_.joinable()) subscription_.join();
  }

  // On the loop, after stop(): a waiter that sends another command meanwhile is failed too.
  void failWaiting() {
    while (!side_->waiting.empty()) {
      auto node = side_->waiting.extract(side_->waiting.begin());
      node.mapped().fail(StopSignal());
    }
  }

  Future<RedisReply> send(std::vector<std::string> arguments) {
    const std::uint64_t id = side_->nextId++;
    Future<RedisReply> answer = side_->waiting[id].future();
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back({id, std::move(arguments)});
    }
    wake_.notify_all();
    return answer;
  }

  void publish(std::string channel, std::string message) {
    {
      const std::lock_guard lock(mutex_);
      if (!connected_) return;
      queue_.push_back({kPublish, {"PUBLISH", std::move(channel), std::move(message)}});
    }
    wake_.notify_all();
  }

  LoopSide& side() { return *side_; }

 private:
  static constexpr std::uint64_t kPublish = 0;
  struct Outgoing {
    std::uint64_t id = kPublish;
    std::vector<std::string> arguments;
  };
  struct Answer {
    std::uint64_t id;
    RedisReply reply;
  };
  enum class Which : std::uint8_t { commands, subscription };

  // ---- The threads' side.

  // Connects, hands each connection to `serve` until it fails (`serve` says why), logs each outage
  // once and waits between attempts, until the client stops.
  void keepConnected(Which which, const std::function<std::string(redisContext*)>& serve) {
    const std::string what = which == Which::commands ? "connection" : "subscription";
    std::chrono::milliseconds retry = kFirstRetry;
    bool outageLogged = false;
    bool wasConnected = false;
    while (!stopping()) {
      Connection connection = open(address_);
      std::string failure = std::move(connection.failure);
      if (connection.context && track(which, connection.context->fd)) {
        const std::optional<std::string> unprepared =
            prepare(connection.context.get(), address_, which == Which::commands ? name_ : name_ + "-subscription");
        if (unprepared) {
          failure = *unprepared;
        } else {
          if (which == Which::commands) log::info("redis: connected to " + address_.forLog() + " as " + name_);
          outageLogged = false;
          wasConnected = true;
          retry = kFirstRetry;
          failure = serve(connection.context.get());
        }
        untrack(which);
      }
      if (stopping()) return;
      if (!outageLogged) {
        log::warning("redis: " + what + (wasConnected ? " lost: " : " to " + address_.forLog() + " failed: ") + failure);
        outageLogged = true;
      }
      postStatus(which, RedisStatus::disconnected);  // after the log line, so that whoever hears finds why
      std::unique_lock lock(mutex_);
      if (wake_.wait_for(lock, retry, [this] { return stopping_; })) return;
      retry = std::min(retry * 2, kLastRetry);
    }
  }

  // Records a connection's socket so that stop() can end its reads; false when stopping.
  bool track(Which which, int fd) {
    const std::lock_guard lock(mutex_);
    if (stopping_) return false;
    (which == Which::commands ? commandFd_ : subscriptionFd_) = fd;
    return true;
  }
  void untrack(Which which) {
    const std::lock_guard lock(mutex_);
    (which == Which::commands ? commandFd_ : subscriptionFd_) = -1;
    if (which == Which::commands) connected_ = false;
  }
  bool stopping() {
    const std::lock_guard lock(mutex_);
    return stopping_;
  }

  void runCommands() {
    keepConnected(Which::commands, [this](redisContext* context) {
      {
        const std::lock_guard lock(mutex_);
        connected_ = true;
      }
      postStatus(Which::commands, RedisStatus::connected);
      return serveCommands(context);
    });
  }

  // Sends the queue in batches, all of a batch before reading its replies.
  std::string serveCommands(redisContext* context) {
    while (true) {
      std::vector<Outgoing> batch;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return "the client stopped";
        const std::size_t count = std::min(queue_.size(), kBatchLimit);
        std::move(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count), std::back_inserter(batch));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
      }
      for (const Outgoing& outgoing : batch) append(context, outgoing.arguments);
      std::vector<Answer> answers;
      std::size_t answered = 0;
      std::optional<std::string> failure;
      for (; answered < batch.size(); ++answered) {
        std::optional<RedisReply> reply = nextReply(context);
        if (!reply) {
          failure = failureOf(*context);
          break;
        }
        if (batch[answered].id != kPublish) answers.push_back({batch[answered].id, std::move(*reply)});
      }
      if (!answers.empty()) postAnswers(std::move(answers));
      if (failure) {
        requeue(std::move(batch), answered);
        return *failure;
      }
    }
  }

  // Puts the unanswered commands of a batch back at the front, in order; their publishes are dropped.
  void requeue(std::vector<Outgoing> batch, std::size_t answered) {
    std::vector<Outgoing> again;
    for (std::size_t i = answered; i < batch.size(); ++i) {
      if (batch[i].id != kPublish) again.push_back(std::move(batch[i]));
    }
    const std::lock_guard lock(mutex_);
    queue_.insert(queue_.begin(), std::make_move_iterator(again.begin()), std::make_move_iterator(again.end()));
  }

  void runSubscription() {
    keepConnected(Which::subscription, [this](redisContext* context) { return serveSubscription(context); });
  }

  std::string serveSubscription(redisContext* context) {
    redisSetTimeout(context, kNoLimit);  // messages come when they come
    append(context, {"SUBSCRIBE", *subscribeTo_});
    const std::optional<RedisReply> subscribed = nextReply(context);
    if (!subscribed) return failureOf(*context);
    if (subscribed->isError()) return "cannot subscribe: " + subscribed->text;
    postStatus(Which::subscription, RedisStatus::connected);
    while (true) {
      std::optional<RedisReply> reply = nextReply(context);
      if (!reply) return failureOf(*context);
      // ["message", channel, payload]
      if (reply->kind != RedisReply::Kind::array || reply->elements.size() != 3 ||
          reply->elements[0].text != "message") {
        continue;
      }
      poster_.post([side = std::weak_ptr(side_), message = std::move(reply->elements[2].text)]() mutable {
        const std::shared_ptr<LoopSide> alive = side.lock();
        if (alive && alive->onMessage) alive->onMessage(std::move(message));
      });
    }
  }

  // ---- Posts to the loop.

  void postStatus(Which which, RedisStatus status) {
    poster_.post([side = std::weak_ptr(side_), which, status] {
      const std::shared_ptr<LoopSide> alive = side.lock();
      if (!alive) return;
      RedisStatus& current = which == Which::commands ? alive->status : alive->subscription;
      if (current == status) return;
      current = status;
      (which == Which::commands ? alive->statusListeners : alive->subscriptionListeners).notify(status);
    });
  }

  void postAnswers(std::vector<Answer> answers) {
    poster_.post([side = std::weak_ptr(side_), answers = std::move(answers)]() mutable {
      const std::shared_ptr<LoopSide> alive = side.lock();  // kept while a resumed waiter runs
      if (!alive) return;
      for (Answer& answer : answers) {
        auto node = alive->waiting.extract(answer.id);
        if (node) node.mapped().complete(std::move(answer.reply));
      }
    });
  }

  const RedisAddress address_;
  const std::string name_;
  const std::optional<std::string> subscribeTo_;
  const LoopPoster poster_;
  const std::shared_ptr<LoopSide> side_ = std::make_shared<LoopSide>();

  std::mutex mutex_;
  std::condition_variable wake_;  // the queue grew, or stopping
  std::deque<Outgoing> queue_;
  bool stopping_ = false;
  bool connected_ = false;  // the command connection is up: publishes are queued
  int commandFd_ = -1;
  int subscriptionFd_ = -1;
  std::thread commands_;
  std::thread subscription_;
};

RedisClient::RedisClient(EventLoop& loop, RedisAddress address, std::string name,
                         std::optional<std::string> subscribeTo, std::function<void(std::string message)> onMessage)
    : impl_(std::make_shared<Impl>(loop, std::move(address), std::move(name), std::move(subscribeTo),
                                   std::move(onMessage))) {
  impl_->start();
}

RedisClient::~RedisClient() {
  impl_->stop();
  impl_->failWaiting();
}

Task<RedisReply> RedisClient::command(std::vector<std::string> arguments) {
  const Future<RedisReply> answer = impl_->send(std::move(arguments));
  co_return co_await answer;
}

void RedisClient::publish(std::string channel, std::string message) {
  impl_->publish(std::move(channel), std::move(message));
}

RedisStatus RedisClient::status() const { return impl_->side().status; }
RedisStatus RedisClient::subscriptionStatus() const { return impl_->side().subscription; }

Subscription RedisClient::onStatus(std::function<void(RedisStatus)> listener) {
  return impl_->side().statusListeners.subscribe(std::move(listener));
}
Subscription RedisClient::onSubscriptionStatus(std::function<void(RedisStatus)> listener) {
  return impl_->side().subscriptionListeners.subscribe(std::move(listener));
}

}  // namespace tamrik::server::cluster
