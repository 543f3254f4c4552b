#pragma once
// Several picture hosts on 127.0.0.1, each on a port of its own, that count the connections
// open to them: the greatest number open at once to each host and to all of them together.
// A connection counts from its accept until the client closes it; one whose client has
// already closed it counts no more when the next connection arrives, however late its
// handler notices (libcurl closes an idle connection just before it opens another).
// A host can be made to hang: it accepts and reads requests but never answers; or to
// trickle: it answers 200 with a long body sent one byte every 100 ms.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cenlu::test {

class CountingHosts {
 public:
  explicit CountingHosts(int hostCount);
  ~CountingHosts();
  CountingHosts(const CountingHosts&) = delete;
  CountingHosts& operator=(const CountingHosts&) = delete;

  int size() const { return int(hosts_.size()); }
  // "pic<n>.test": the name under which host n is reached.
  static std::string Name(int host);
  // "http://pic<n>.test" + path.
  static std::string Url(int host, const std::string& path);
  // [network] connect_to entries mapping every host's name to its port.
  std::string ConnectTo() const;

  // Every host answers `path` with `body` after `delayMs`; other paths get a 404.
  void Serve(const std::string& path, std::string body, int delayMs = 0);
  void Hang(int host);
  void Trickle(int host);

  int PeakTotal() const;
  int Peak(int host) const;
  int Requests(int host) const;

 private:
  struct Host {
    int listener = -1;
    int port = 0;
    bool hang = false;
    bool trickle = false;
    int open = 0;
    int peak = 0;
    int requests = 0;
    std::thread acceptor;
  };
  struct Route {
    std::string body;
    int delayMs = 0;
  };

  void Accept(int host);
  void Handle(int host, int fd);
  // Drops the connections whose client has closed them; under mutex_.
  void PruneClosedLocked();
  void CloseLocked(int fd);

  mutable std::mutex mutex_;
  std::vector<Host> hosts_;
  std::map<std::string, Route> routes_;
  std::map<int, int> openFds_;  // fd -> host, while the connection counts as open
  std::vector<int> allFds_;     // every accepted fd not yet closed by its handler
  std::vector<std::thread> handlers_;
  int open_ = 0;
  int peak_ = 0;
  std::atomic<bool> stopping_{false};
};

}  // namespace cenlu::test
