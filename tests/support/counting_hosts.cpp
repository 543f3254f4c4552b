/*
 * Listens on one loopback port for each host and answers simple GET requests while it counts
 * connections. Each host has an accepting thread that counts a new connection and gives it a
 * handler thread, which answers its requests in turn until the client closes. Routes, counts and
 * descriptor lists are shared between these threads and the test under mutex_. On destruction the
 * sockets are shut down first, so that blocked threads wake up and can be joined.
 */
#include "support/counting_hosts.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace cenlu::test {

CountingHosts::CountingHosts(int hostCount) : hosts_(std::size_t(hostCount)) {
  for (Host& host : hosts_) {
    host.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(host.listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0, so the system picks a free one; getsockname below tells which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(host.listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(host.listener, 64);
    socklen_t len = sizeof addr;
    ::getsockname(host.listener, reinterpret_cast<sockaddr*>(&addr), &len);
    host.port = ntohs(addr.sin_port);
  }
  // The threads start only when every listener is ready. hosts_ keeps its size from then on, so
  // references to its elements stay valid.
  for (int i = 0; i < hostCount; ++i)
    hosts_[std::size_t(i)].acceptor = std::thread([this, i] { Accept(i); });
}

CountingHosts::~CountingHosts() {
  // The flag is set before the listeners are shut down, so a woken acceptor either gets an error
  // or sees the flag and closes what it has just accepted. Once all acceptors are joined, no
  // further handler can be added.
  stopping_ = true;
  for (Host& host : hosts_) ::shutdown(host.listener, SHUT_RDWR);
  for (Host& host : hosts_) {
    host.acceptor.join();
    ::close(host.listener);
  }
  // Handlers need mutex_ to close their connection before they end, so joining them under the lock
  // would deadlock. They are moved out first and joined without it.
  std::vector<std::thread> handlers;
  {
    std::lock_guard guard(mutex_);
    for (int fd : allFds_) ::shutdown(fd, SHUT_RDWR);  // wakes handlers waiting for a request
    handlers.swap(handlers_);
  }
  for (std::thread& handler : handlers) handler.join();
}

std::string CountingHosts::Name(int host) { return "pic" + std::to_string(host) + ".test"; }

std::string CountingHosts::Url(int host, const std::string& path) {
  return "http://" + Name(host) + path;
}

std::string CountingHosts::ConnectTo() const {
  std::string entries;
  for (std::size_t i = 0; i < hosts_.size(); ++i) {
    if (!entries.empty()) entries += ",";
    // Each entry has the form name:80:address:port, so a request to port 80 of pic1.test arrives
    // at the port of hosts_[1].
    entries += Name(int(i)) + ":80:127.0.0.1:" + std::to_string(hosts_[i].port);
  }
  return entries;
}

void CountingHosts::Serve(const std::string& path, std::string body, int delayMs) {
  std::lock_guard guard(mutex_);
  routes_[path] = {std::move(body), delayMs};
}

void CountingHosts::Hang(int host) {
  std::lock_guard guard(mutex_);
  hosts_[std::size_t(host)].hang = true;
}

void CountingHosts::Trickle(int host) {
  std::lock_guard guard(mutex_);
  hosts_[std::size_t(host)].trickle = true;
}

int CountingHosts::PeakTotal() const {
  std::lock_guard guard(mutex_);
  return peak_;
}

int CountingHosts::Peak(int host) const {
  std::lock_guard guard(mutex_);
  return hosts_[std::size_t(host)].peak;
}

int CountingHosts::Requests(int host) const {
  std::lock_guard guard(mutex_);
  return hosts_[std::size_t(host)].requests;
}

// Polls with a zero timeout, so it does not wait. A connection found closed leaves only openFds_
// and the counts; its descriptor stays open and in allFds_ until its handler closes it.
void CountingHosts::PruneClosedLocked() {
  for (auto it = openFds_.begin(); it != openFds_.end();) {
    pollfd p{it->first, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
      --hosts_[std::size_t(it->second)].open;
      --open_;
      it = openFds_.erase(it);
    } else {
      ++it;
    }
  }
}

// Lowers the counts only if pruning has not done so already, so a connection is taken off once.
// The descriptor leaves both lists before it is closed, because the system may give the same
// number to the next connection.
void CountingHosts::CloseLocked(int fd) {
  auto it = openFds_.find(fd);
  if (it != openFds_.end()) {
    --hosts_[std::size_t(it->second)].open;
    --open_;
    openFds_.erase(it);
  }
  allFds_.erase(std::remove(allFds_.begin(), allFds_.end(), fd), allFds_.end());
  ::close(fd);
}

void CountingHosts::Accept(int host) {
  while (!stopping_) {
    int fd = ::accept4(hosts_[std::size_t(host)].listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::lock_guard guard(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    // Pruning comes before counting: if a client closes its only connection and opens another, the
    // peak stays 1 instead of rising to 2.
    PruneClosedLocked();
    Host& h = hosts_[std::size_t(host)];
    h.peak = std::max(h.peak, ++h.open);
    peak_ = std::max(peak_, ++open_);
    openFds_[fd] = host;
    allFds_.push_back(fd);
    handlers_.emplace_back([this, host, fd] { Handle(host, fd); });
  }
}

// Bytes after the blank line stay in pending, so requests sent back to back are answered one by
// one. Request bodies are not expected: what follows a head is read as the next request.
void CountingHosts::Handle(int host, int fd) {
  std::string pending;
  char buffer[4096];
  while (true) {
    std::size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        std::lock_guard guard(mutex_);
        CloseLocked(fd);
        return;
      }
      pending.append(buffer, std::size_t(n));
    }
    std::string head = pending.substr(0, end);
    pending.erase(0, end + 4);
    // "GET /path HTTP/1.1": the path without its query.
    std::size_t from = head.find(' ') + 1;
    // For "GET /a.jpg?x=1 HTTP/1.1" from is 4 and the next space is at 14, which gives /a.jpg?x=1;
    // the next line cuts it to /a.jpg.
    std::string path = head.substr(from, head.find(' ', from) - from);
    path = path.substr(0, path.find('?'));
    Route route;
    bool found = false;
    bool hang = false;
    bool trickle = false;
    {
      // The route is copied so that the delay and the sending run without the lock; otherwise one
      // slow answer would hold up every other connection.
      std::lock_guard guard(mutex_);
      ++hosts_[std::size_t(host)].requests;
      hang = hosts_[std::size_t(host)].hang;
      trickle = hosts_[std::size_t(host)].trickle;
      auto it = routes_.find(path);
      if (it != routes_.end()) {
        route = it->second;
        found = true;
      }
    }
    if (hang) continue;  // reads on until the client gives up and closes
    // The path does not matter here. At ten bytes a second the promised body would take more than
    // a day, so the loop ends when the client closes or stopping_ is set. MSG_NOSIGNAL makes
    // sending to a closed connection fail instead of raising SIGPIPE.
    if (trickle) {
      const std::string start =
          "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 1000000\r\n\r\n";
      bool open = ::send(fd, start.data(), start.size(), MSG_NOSIGNAL) > 0;
      while (open && !stopping_) {
        open = ::send(fd, "x", 1, MSG_NOSIGNAL) > 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      std::lock_guard guard(mutex_);
      CloseLocked(fd);
      return;
    }
    if (route.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(route.delayMs));
    std::string answer;
    if (found) {
      answer = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
               std::to_string(route.body.size()) + "\r\n\r\n" + route.body;
    } else {
      std::string page = "<html>no such picture on this host</html>";
      answer = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: " +
               std::to_string(page.size()) + "\r\n\r\n" + page;
    }
    std::size_t done = 0;
    // send may take only part of the answer, so the loop goes on from done. After a failure the
    // closing is left to the recv branch above.
    while (done < answer.size()) {
      ssize_t n = ::send(fd, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += std::size_t(n);
    }
  }
}

}  // namespace cenlu::test
