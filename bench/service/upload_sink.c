/* A plain HTTP sink for the upload benchmark: reads each request's body (Content-Length)
 * and drops it, then answers 200. The peer that curl's upload is measured against.
 * `upload_sink FILE` stores each body in FILE instead (replacing the last one): one thread
 * that writes each piece as soon as it is read, the simplest server that reads and stores. */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

/* Writes all of `n` bytes; 0 on success. */
static int write_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t done = write(fd, data, n);
    if (done <= 0) return -1;
    data += done;
    n -= (size_t)done;
  }
  return 0;
}

int main(int argc, char** argv) {
  const char* store = argc > 1 ? argv[1] : NULL;
  int server = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in addr = {0};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(server, (struct sockaddr*)&addr, sizeof addr) != 0 || listen(server, 8) != 0) return 1;
  socklen_t len = sizeof addr;
  getsockname(server, (struct sockaddr*)&addr, &len);
  printf("%d\n", ntohs(addr.sin_port));
  fflush(stdout);
  static char buf[1 << 16];
  for (;;) {
    int client = accept(server, NULL, NULL);
    if (client < 0) continue;
    size_t have = 0;
    char* end = NULL;
    while (!end && have < sizeof buf - 1) {
      ssize_t n = read(client, buf + have, sizeof buf - 1 - have);
      if (n <= 0) break;
      have += (size_t)n;
      buf[have] = 0;
      end = strstr(buf, "\r\n\r\n");
    }
    if (!end) { close(client); continue; }
    long long body = 0;
    for (char* line = strstr(buf, "\r\n"); line && line < end; line = strstr(line + 2, "\r\n"))
      if (strncasecmp(line + 2, "Content-Length:", 15) == 0) body = atoll(line + 17);
    size_t head = (size_t)(end + 4 - buf);
    long long left = body - (long long)(have - head);
    int out = -1;
    if (store) {
      out = open(store, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (out < 0 || write_all(out, buf + head, have - head) != 0) { perror(store); return 1; }
    }
    while (left > 0) {
      ssize_t n = read(client, buf, sizeof buf);
      if (n <= 0) break;
      left -= n;
      if (out >= 0 && write_all(out, buf, (size_t)n) != 0) { perror(store); return 1; }
    }
    if (out >= 0 && close(out) != 0) { perror(store); return 1; }
    const char* answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (write(client, answer, strlen(answer)) < 0) { /* the client left */ }
    close(client);
  }
}
