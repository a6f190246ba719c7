#pragma once
// Route tables, one function per feature; each adds its handlers to the server.
// Called once from Service::create, before the server runs.
#include <httplib.h>

#include "http/context.hpp"

namespace vantiro::service {

void add_account_routes(httplib::Server& server, ServiceParts& parts);
void add_deck_routes(httplib::Server& server, ServiceParts& parts);
void add_integration_routes(httplib::Server& server, ServiceParts& parts);
void add_health_routes(httplib::Server& server, ServiceParts& parts);

}  // namespace vantiro::service
