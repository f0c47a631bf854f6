// How many mouse steps a run has taken, read from a grab of its screen: the
// run of a known seed is replayed until its mice stand where the screen
// shows their red heads. Measured this way the program needs no counter of
// its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QImage>
#include <QSize>

namespace harness {

// The number of steps after which the run of `seed` in a client area of
// `client` shows its heads where `picture` shows them. The view may be
// panned or zoomed; the maze is found by its walls. Empty, with `error`
// set, when the picture shows no maze, no head, or no step matches.
std::optional<int64_t> StepsShown(const QImage& picture, uint64_t seed, QSize client, std::string& error);

}  // namespace harness
