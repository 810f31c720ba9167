/*
 * Builds the program's UpdateSite from its built-in maker settings. An empty update host means the
 * build has no update site, so nothing is returned.
 */
#include "update/update_site.h"

#include "settings/maker_site.h"

std::optional<UpdateSite> built_update_site()
{
    MakerSite maker = built_maker_site();
    if (maker.update_host.empty())
        return std::nullopt;
    UpdateSite site;
    site.host = std::move(maker.update_host);
    site.public_key = maker.update_public_key;
    site.download_page = std::move(maker.download_page);
    return site;
}
