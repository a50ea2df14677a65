#pragma once

#include "services/net/httpRequestHandler.h"

#include <memory>

class gedanPicHandler;

// The web-service client as the program makes it: the client, the song-list cover cache
// (g_pGedanPicHandler, used only through this client's answers) and the routes of the answers the
// client hands on through the program's global pointers: the URL index to the song download that
// asked (type 0 with a download's ticket), the album picture (14), the singer thumbnail (17), the
// user picture (18), the song-list cover (19) and the large singer pictures (32, 33). A cache
// that does not exist (yet) gets nothing; an owner may replace any of these routes.
//
// The client itself (net/) knows none of these owners, so the layers below the pictures and the
// downloads can use it alone. Threads: GUI thread only.
class ServiceClient : public httpRequestHandler
{
public:
    explicit ServiceClient(QObject *parent = nullptr);
    ~ServiceClient() override;

private:
    void registerRoutes();

    std::unique_ptr<gedanPicHandler> m_pGedanPicHandler;
};
