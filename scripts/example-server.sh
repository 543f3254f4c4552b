# Sourced by demo.sh and screenshots.sh (ROOT set): the marketplace's picture host is played by
# a local web server over examples/.
#   start_example_server LOG_FILE
# starts it, maps every host to it in $CENLU_CONFIG, waits until it answers and sets SERVER to
# its process id (the caller stops it).
start_example_server() {
  local port
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$ROOT/examples" \
    >"$1" 2>&1 &
  SERVER=$!
  printf '[network]\nconnect_to = ::127.0.0.1:%s\n' "$port" >"$CENLU_CONFIG"
  chmod 600 "$CENLU_CONFIG"
  for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
}
