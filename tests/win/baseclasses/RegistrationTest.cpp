// The test module registered with regsvr32 in Wine's prefix: its class keys and mapper records, creation
// through CoCreateInstance, intelligent connection by merit, the class factory's rules and aggregation,
// and unregistration.
#include "GraphFixture.h"
#include "demux/GraphUtility.h"

#include <algorithm>
#include <string>

namespace vexo::test {
namespace {

using doubles::kClsidTestTransformHigh;
using doubles::kClsidTestTransformLow;

// Class ids the mapper finds for an input pin of the given video type, highest merit first.
std::vector<GUID> MatchingVideoFilters(const GUID& subtype) {
    // The limit is one above MERIT_DO_NOT_USE, so filters registered at that merit or below are
    // left out.
    return MatchingFilters(MEDIATYPE_Video, subtype, MERIT_DO_NOT_USE + 1);
}

// Hands the test module's path to the base fixture; the tests rely on the module being registered
// when their bodies start.
class RegistrationTest : public RegisteredModuleTest {
protected:
    RegistrationTest() : RegisteredModuleTest(TestModulePath()) {}
};

TEST_F(RegistrationTest, RegisteredModuleIsCreatedThroughCoCreateInstanceAndUnregisteredAgain) {
    const std::wstring key = ClassKey(kClsidTestTransformHigh);
    // A null value name reads the key's default value. A missing value becomes a question mark,
    // which fails the comparison with readable output.
    EXPECT_EQ(L"Vexo Test Transform High", ReadString(key, nullptr).value_or(L"?"));
    EXPECT_EQ(TestModulePath(), ReadString(key + L"\\InprocServer32", nullptr).value_or(L"?"));
    EXPECT_EQ(L"Both", ReadString(key + L"\\InprocServer32", L"ThreadingModel").value_or(L"?"));
    // Comparing whole vectors checks the order as well: the filter of higher merit has to come
    // first.
    EXPECT_EQ((std::vector<GUID>{kClsidTestTransformHigh, kClsidTestTransformLow}), MatchingVideoFilters(kSubtypeIn));

    {
        // The block releases the filter before the module is unregistered.
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(S_OK, CoCreateInstance(kClsidTestTransformHigh, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         filter.putVoid()));
        CLSID clsid = GUID_NULL;
        EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
        EXPECT_EQ(kClsidTestTransformHigh, clsid);
    }

    ASSERT_EQ(0u, Unregister());
    ComPtr<IBaseFilter> gone;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(kClsidTestTransformHigh, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IBaseFilter, gone.putVoid()));
    EXPECT_FALSE(ReadString(key, nullptr));
    // Unregistering must remove the mapper record as well as the class key, or the graph would go
    // on finding a filter it cannot create.
    EXPECT_TRUE(MatchingVideoFilters(kSubtypeIn).empty());
    // What is not registered is unregistered already.
    EXPECT_EQ(0u, Unregister());
}

TEST_F(RegistrationTest, IntelligentConnectInsertsTheRegisteredFilterOfHighestMerit) {
    Graph graph = Graph::Make();
    ASSERT_TRUE(graph.builder);
    PushSourceOptions options;
    // The source offers only the input subtype and the renderer accepts only the output subtype,
    // so the two cannot connect without a transform between them.
    options.types = {VideoType(kSubtypeIn)};
    ComPtr<IBaseFilter> source = CPushSource::Create(std::move(options), nullptr);
    CRecordingRenderer* renderer = nullptr;
    ComPtr<IBaseFilter> sink = CRecordingRenderer::Create({VideoType(kSubtypeOut)}, &renderer);
    ASSERT_EQ(S_OK, graph.Add(source.get(), L"source"));
    ASSERT_EQ(S_OK, graph.Add(sink.get(), L"renderer"));

    ComPtr<IPin> out = pinByDirection(source.get(), PINDIR_OUTPUT);
    ComPtr<IPin> in = pinByDirection(sink.get(), PINDIR_INPUT);
    // Connect, unlike ConnectDirect, lets the graph manager add filters of its own choice.
    EXPECT_EQ(S_OK, graph.builder->Connect(out.get(), in.get()));
    const std::vector<GUID> classes = FilterClasses(graph.builder.get());
    // Source, renderer and a single inserted filter. The counts below show that it is the one of
    // high merit and that the other was not left in the graph.
    EXPECT_EQ(3u, classes.size());
    EXPECT_EQ(1, std::count(classes.begin(), classes.end(), kClsidTestTransformHigh));
    EXPECT_EQ(0, std::count(classes.begin(), classes.end(), kClsidTestTransformLow));
    CMediaType mt;
    EXPECT_EQ(S_OK, renderer->InputPin()->ConnectionMediaType(&mt));
    EXPECT_TRUE(mt == VideoType(kSubtypeOut));
}

TEST_F(RegistrationTest, ClassFactoryRefusesUnknownClassesOtherInterfacesAndAggregationWithoutIUnknown) {
    LoadedModule module(TestModulePath());
    ASSERT_TRUE(module.ok());
    {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
                  module.getClassObject(doubles::kClsidPushSource, IID_IClassFactory, factory.putVoid()));
        // The class is known here, but a class factory does not offer IPin, so the error concerns
        // the interface and not the class.
        EXPECT_EQ(E_NOINTERFACE, module.getClassObject(kClsidTestTransformLow, IID_IPin, factory.putVoid()));
        ASSERT_EQ(S_OK, module.getClassObject(kClsidTestTransformLow, IID_IClassFactory, factory.putVoid()));
        EXPECT_EQ(S_FALSE, module.canUnloadNow());  // a live factory counts

        ComPtr<IBaseFilter> filter;
        IUnknown* outer = reinterpret_cast<IUnknown*>(factory.get());  // any unknown will do as an outer one
        // An aggregated object has to be asked for IUnknown first, because the outer object needs
        // the inner one's own unknown; any other interface is refused.
        EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, IID_IBaseFilter, filter.putVoid()));
        EXPECT_EQ(S_OK, factory->LockServer(TRUE));
        factory.reset();
        EXPECT_EQ(S_FALSE, module.canUnloadNow());  // the lock counts
        // The first factory is gone, so a second one undoes the lock. This works because the lock
        // is counted for the module and not for a single factory.
        ASSERT_EQ(S_OK, module.getClassObject(kClsidTestTransformLow, IID_IClassFactory, factory.putVoid()));
        EXPECT_EQ(S_OK, factory->LockServer(FALSE));
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, filter.putVoid()));
        factory.reset();
        // Lock and factory are both gone; the live filter alone keeps the module in use.
        EXPECT_EQ(S_FALSE, module.canUnloadNow());
    }
    // The block has released the filter, so nothing holds the module any longer.
    EXPECT_EQ(S_OK, module.canUnloadNow());
}

// An outer object that counts its references and hands every query but IUnknown to the inner object.
class Outer : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // The count never deletes the object, because it lives on the test's stack.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    // The inner object's own unknown. Releasing it does not go through the count below.
    ComPtr<IUnknown> inner;
    // Starts at 1 for the test itself, so any higher value comes from interfaces handed out.
    LONG refs = 1;
};

TEST_F(RegistrationTest, AggregatedFilterDelegatesItsReferencesToTheOuterObject) {
    Outer outer;
    ASSERT_EQ(S_OK, CoCreateInstance(kClsidTestTransformLow, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     outer.inner.putVoid()));
    {
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(S_OK, outer.inner.as(filter));
        EXPECT_EQ(2, outer.refs);  // the interface's reference is the outer object's
        ComPtr<IUnknown> identity;
        ASSERT_EQ(S_OK, filter.as(identity));
        // COM identity: IUnknown asked of the inner filter's interface must be the outer object,
        // as for a single object.
        EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.get());
    }
    // Both pointers of the block are released, and each release reached the outer count.
    EXPECT_EQ(1, outer.refs);
    // Releases the inner filter while the outer object it refers to is still whole.
    outer.inner.reset();
}

}  // namespace
}  // namespace vexo::test
