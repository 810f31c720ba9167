#include "app/embedded_images.h"

#include "support/headless_ui.h"

#include <gtest/gtest.h>

TEST(EmbeddedImages, LogoAndLinkIconsBecomeNamedTextures)
{
    HeadlessUi h;
    std::optional<Texture> logo = load_logo_texture(h.ui.upload);
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->width_px, 192);
    SocialTextures social = load_social_textures(h.ui.upload);
    std::vector<std::string> names;
    for (const RecordedUpload& upload : h.uploads) {
        names.push_back(upload.name);
        if (upload.name != "logo") {
            EXPECT_EQ(upload.width_px, 32);
            EXPECT_EQ(upload.height_px, 32);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"logo", "social-0", "social-1", "social-2", "social-3",
                                               "social-dark-0", "social-dark-1", "social-dark-2", "social-dark-3"}));
    for (size_t n = 0; n < LINK_COUNT; ++n)
        EXPECT_TRUE(social.light[n] && social.dark[n]);
    EXPECT_FALSE(load_png_texture(h.ui.upload, "broken", std::span<const uint8_t>()));
}

TEST(LinksMenu, ShowsTheThemesIconsSkipsMissingOnesAndOpensTheClickedAddress)
{
    HeadlessUi h;
    // The first page was not named by the build: its entry never shows.
    const MakerLinks links{{
        {"Vidéos", ""},
        {"Tutoriels", "https://maj.example/tutoriels"},
        {"Site", "https://maj.example/"},
        {"Code", "https://maj.example/code"},
    }};
    SocialTextures social;
    for (size_t n = 0; n < LINK_COUNT; ++n) {
        social.light[n] = Texture{reinterpret_cast<ImTextureID>(static_cast<intptr_t>(100 + n)), 32, 32};
        social.dark[n] = Texture{reinterpret_cast<ImTextureID>(static_cast<intptr_t>(200 + n)), 32, 32};
    }
    social.dark[1].reset();
    bool dark = true;
    auto draw = [&] { links_menu(h.ui, social, dark, links); };

    h.frame(draw);
    EXPECT_FALSE(h.ui.probe.find(links[0].label));
    EXPECT_FALSE(h.ui.probe.find(links[1].label));
    const ProbedItem* site = h.ui.probe.find(links[2].label);
    ASSERT_TRUE(site);
    EXPECT_FLOAT_EQ(site->max.x - site->min.x, 28);
    auto textures_drawn = [&] {
        std::vector<intptr_t> ids;
        for (const ImDrawList* list : std::span(ImGui::GetDrawData()->CmdLists, ImGui::GetDrawData()->CmdListsCount))
            for (const ImDrawCmd& cmd : list->CmdBuffer)
                ids.push_back(reinterpret_cast<intptr_t>(cmd.TextureId));
        return ids;
    };
    auto ids = textures_drawn();
    EXPECT_NE(std::find(ids.begin(), ids.end(), 202), ids.end());
    EXPECT_EQ(std::find(ids.begin(), ids.end(), 102), ids.end());

    ASSERT_TRUE(h.click(links[2].label, draw));
    EXPECT_EQ(h.opened_urls, (std::vector<std::string>{links[2].url}));

    dark = false;
    h.frame(draw);
    ids = textures_drawn();
    EXPECT_NE(std::find(ids.begin(), ids.end(), 102), ids.end());
    EXPECT_TRUE(h.ui.probe.find(links[1].label));
    EXPECT_FALSE(h.ui.probe.find(links[0].label));
}
