#pragma once

// The set-up the web benchmarks share: the web profile, the day log and the program's folder in a
// folder of their own, and the service's hosts pointed at a fake web service.

#include "FakeWebService.h"
#include "online/WebViewControls.h"
#include "services/core/Globals.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceHosts.h"

#include <QDir>
#include <QTemporaryDir>

namespace benchweb {

// False when the fake service does not start.
inline bool setUp(const QTemporaryDir &dir, FakeWebService &fake)
{
    g_setupWebEngineProfile(dir.filePath(QStringLiteral("webcache")));
    g_sLogDir = dir.filePath(QStringLiteral("logs"));
    QDir().mkpath(g_sLogDir);
    g_sAppDir = dir.path();
    if (!fake.start(false))
        return false;
    ServiceHosts hosts;
    hosts.service = fake.hosts().service;
    hosts.site = fake.hosts().site;
    hosts.account = fake.hosts().account;
    hosts.image = fake.hosts().image;
    g_setServiceHosts(hosts);
    return true;
}

} // namespace benchweb
