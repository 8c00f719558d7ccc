// Built as explorer.exe: inside the shell's process the module creates the subtitle decoder but refuses
// the demultiplexer.
#include "ModuleTestSupport.h"

#include "demux/ProcessCheck.h"
#include "platform/VexoGuids.h"

namespace vexo::test {
namespace {

class ExplorerTest : public ComTest {};

TEST_F(ExplorerTest, ModuleRefusesTheDemultiplexerButCreatesTheSubtitleDecoder) {
    ASSERT_TRUE(isRefusedProcess());
    LoadedModule module(ModulePath());
    ASSERT_TRUE(module.ok());
    {
        ComPtr<IBaseFilter> demux;
        EXPECT_EQ(E_FAIL, module.Create(CLSID_VexoDemux, demux));
        EXPECT_FALSE(demux);
        ComPtr<IBaseFilter> decoder;
        ASSERT_EQ(S_OK, module.Create(CLSID_VexoSubtitleDecoder, decoder));
        CLSID clsid = GUID_NULL;
        EXPECT_EQ(S_OK, decoder->GetClassID(&clsid));
        EXPECT_EQ(CLSID_VexoSubtitleDecoder, clsid);
    }
    EXPECT_EQ(S_OK, module.canUnloadNow());
}

}  // namespace
}  // namespace vexo::test
