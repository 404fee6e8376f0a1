// Placeholder: being written.
#include "connection/Connection.h"

struct Connection::Private {};
Connection::Connection(platform::Dialog&, TrafficDisplay&, const AdapterApi&) : d(std::make_unique<Private>()) {}
Connection::~Connection() = default;
void Connection::Open() {}
void Connection::Close() {}
void Connection::OnWindowDestroyed() {}
void Connection::SetWorkerStarter(WorkerStarter) {}
