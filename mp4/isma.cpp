// ISMA 1.0 compliance: the initial object descriptor with its object descriptor and scene
// description streams, profile levels, and the movie SDP lines that carry them.
#include <algorithm>

#include "mp4/descriptors.h"
#include "mp4/mp4.h"
#include "mp4/visual_config.h"
#include "mp4/writer_impl.h"

namespace mp4 {
namespace {

constexpr uint8_t kMpeg4Audio = 0x40;
constexpr uint8_t kMpeg4Visual = 0x20;
constexpr uint8_t kNoProfile = 0xFF;
constexpr uint8_t kHighQualityAudioL2 = 0x0F;   // ISMA 1.0 profile 1 audio
constexpr uint8_t kTagObjectDescriptor = 0x01;  // also the tag of the ObjectDescriptorUpdate command
constexpr uint8_t kTagInitialObjectDescriptor = 0x02;
constexpr uint8_t kTagEsIdInc = 0x0E;
constexpr uint8_t kTagMp4InitialObjectDescriptor = 0x10;
constexpr uint8_t kSystemsV1 = 0x01;  // object type of the OD and BIFS streams
constexpr uint8_t kStreamObjectDescriptor = 0x01;
constexpr uint8_t kStreamSceneDescription = 0x03;
constexpr uint8_t kSlNullHeader = 0x01;  // predefined SL configuration for streams sent whole
constexpr size_t kMaxUrlLength = 255;

const char kIsmaComplianceLine[] = "a=isma-compliance:1,1.0,1\r\n";
const char kIodLinePrefix[] = "a=mpeg4-iod: ";

std::string Base64(std::span<const uint8_t> in) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    const uint32_t v = static_cast<uint32_t>(in[i]) << 16 |
                       (i + 1 < in.size() ? static_cast<uint32_t>(in[i + 1]) << 8 : 0) |
                       (i + 2 < in.size() ? in[i + 2] : 0);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += i + 1 < in.size() ? kAlphabet[v >> 6 & 63] : '=';
    out += i + 2 < in.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// SL configuration of a media stream sent over RTP: time stamps at the media time scale.
std::vector<uint8_t> MediaSlConfig(uint32_t timeScale, bool randomAccessOnly) {
  ByteWriter w;
  w.U8(0);  // custom
  w.U8(
      static_cast<uint8_t>((randomAccessOnly ? 0x10 : 0) | 0x04));  // hasRandomAccessUnitsOnly, useTimeStamps
  w.U32(timeScale);                                                 // time stamp resolution
  w.U32(0);                                                         // OCR resolution
  w.U8(32);                                                         // time stamp length
  w.U8(0);                                                          // OCR length
  w.U8(0);                                                          // AU length
  w.U8(0);                                                          // instant bit rate length
  w.U16(0x0003);  // degradation priority, AU and packet sequence numbers: none; reserved 11
  return std::move(w.bytes());
}

std::vector<uint8_t> EsDescriptorOf(const TrackInfo& t) {
  EsdsFields f;
  f.esId = static_cast<uint16_t>(t.id);
  f.objectType = t.objectType;
  f.streamType = t.streamType;
  f.bufferSize = t.bufferSize;
  f.maxBitRate = t.maxBitRate;
  f.averageBitRate = t.averageBitRate;
  f.decoderSpecificInfo = t.decoderConfig;
  f.slConfig = MediaSlConfig(t.timeScale, t.type == FourCC("soun"));
  return EsDescriptorBytes(f);
}

// The object descriptor stream's one access unit: an update naming one object per track.
std::vector<uint8_t> ObjectDescriptorUpdate(const std::vector<const TrackInfo*>& tracks) {
  ByteWriter descriptors;
  uint16_t objectId = 10;
  for (const TrackInfo* t : tracks) {
    ByteWriter od;
    od.U16(static_cast<uint16_t>(objectId++ << 6 | 0x1F));  // id, no URL, reserved bits
    od.Bytes(EsDescriptorOf(*t));
    WriteDescriptor(descriptors, kTagObjectDescriptor, od.bytes());
  }
  ByteWriter command;
  WriteDescriptor(command, kTagObjectDescriptor, descriptors.bytes());
  return std::move(command.bytes());
}

// The scene description stream's one access unit (BIFS): a scene replacement whose top node is
// an empty Group, with no routes. Players of ISMA streams take the audio and video from the
// object descriptors; the scene only has to be present and decodable.
const uint8_t kSceneReplaceEmptyGroup[] = {0xC0, 0x0A, 0x00};
// BIFSConfig: no node or route ids, a command stream, pixel metrics, no scene size.
const uint8_t kBifsConfig[] = {0x00, 0x30};

// An ES descriptor for a stream carried whole in a data URL.
Result<std::vector<uint8_t>> InlineStream(uint16_t esId, uint8_t streamType, const std::string& mime,
                                          std::span<const uint8_t> accessUnit,
                                          std::optional<std::vector<uint8_t>> config) {
  const std::string url = "data:application/" + mime + ";base64," + Base64(accessUnit);
  if (url.size() > kMaxUrlLength) return Error::Invalid("ISMA object descriptors too large for a data URL");
  ByteWriter dc;
  dc.U8(kSystemsV1);
  dc.U8(static_cast<uint8_t>(streamType << 2 | 1));
  dc.U24(static_cast<uint32_t>(accessUnit.size()));
  dc.U32(0);
  dc.U32(0);
  if (config) WriteDescriptor(dc, 0x05, *config);
  ByteWriter es;
  es.U16(esId);
  es.U8(0x40);  // URL flag
  es.U8(static_cast<uint8_t>(url.size()));
  es.Text(url);
  WriteDescriptor(es, 0x04, dc.bytes());
  const uint8_t sl[] = {kSlNullHeader};
  WriteDescriptor(es, 0x06, sl);
  ByteWriter out;
  WriteDescriptor(out, 0x03, es.bytes());
  return std::move(out.bytes());
}

// Replaces the ISMA lines of a movie SDP, keeping every other line.
std::string WithIsmaLines(std::string sdp, const std::string& iodLine) {
  std::string kept;
  for (size_t at = 0; at < sdp.size();) {
    size_t end = sdp.find('\n', at);
    end = end == std::string::npos ? sdp.size() : end + 1;
    std::string line = sdp.substr(at, end - at);
    if (line.rfind("a=isma-compliance", 0) != 0 && line.rfind("a=mpeg4-iod", 0) != 0) kept += line;
    at = end;
  }
  if (!kept.empty() && kept.back() != '\n') kept += "\r\n";
  return kept + kIsmaComplianceLine + iodLine;
}

// The media tracks ISMA takes: one audio track of MPEG-4 audio, one video track of MPEG-4
// visual, each optional.
struct IsmaTracks {
  const TrackInfo* audio = nullptr;
  const TrackInfo* video = nullptr;
  uint32_t maxId = 0;  // of every track, for the ids of the two system streams after them

  std::vector<const TrackInfo*> media() const {
    std::vector<const TrackInfo*> m;
    if (audio) m.push_back(audio);
    if (video) m.push_back(video);
    return m;
  }
};

Result<IsmaTracks> FindIsmaTracks(const Reader& reader) {
  IsmaTracks found;
  for (size_t i = 0; i < reader.TrackCount(); ++i) {
    const TrackInfo& t = reader.Track(i);
    found.maxId = std::max(found.maxId, t.id);
    if (t.type == FourCC("soun")) {
      if (found.audio) return Error::Invalid("ISMA allows one audio track");
      if (t.objectType != kMpeg4Audio) return Error::Invalid("ISMA audio must be MPEG-4 audio");
      found.audio = &t;
    } else if (t.type == FourCC("vide")) {
      if (found.video) return Error::Invalid("ISMA allows one video track");
      if (t.objectType != kMpeg4Visual) return Error::Invalid("ISMA video must be MPEG-4 visual");
      found.video = &t;
    }
  }
  if (found.maxId > 0xFFFF - 2) return Error::Invalid("track ids too large for ES ids");
  return found;
}

// Profile levels: the audio and visual ones the file states are kept, unset ones derived from
// its tracks, the rest are "no profile".
InitialObjectDescriptor IsmaProfiles(BoxNode& moov, const IsmaTracks& tracks) {
  InitialObjectDescriptor iod;
  iod.tag = kTagMp4InitialObjectDescriptor;
  if (BoxNode* existing = moov.Child(FourCC("iods"))) {
    if (auto parsed = ParseIods(ByteReader(existing->data)); parsed.ok() && !parsed->urlFlag) {
      iod.audioProfile = parsed->audioProfile;
      iod.visualProfile = parsed->visualProfile;
    }
  }
  iod.odProfile = kNoProfile;
  iod.sceneProfile = kNoProfile;
  iod.graphicsProfile = kNoProfile;
  auto unset = [](uint8_t p) { return p == kNoProfile || p == kUnspecifiedProfile; };
  if (!tracks.audio) iod.audioProfile = kNoProfile;
  else if (unset(iod.audioProfile)) iod.audioProfile = kHighQualityAudioL2;
  if (!tracks.video) iod.visualProfile = kNoProfile;
  else if (unset(iod.visualProfile) && tracks.video->decoderConfig)
    iod.visualProfile = Mpeg4VisualProfileLevel(*tracks.video->decoderConfig);
  return iod;
}

// The file's descriptor names the media tracks by id.
void SetFileDescriptor(BoxNode& moov, InitialObjectDescriptor iod, const IsmaTracks& tracks) {
  ByteWriter includes;
  for (const TrackInfo* t : tracks.media()) {
    ByteWriter id;
    id.U32(t->id);
    WriteDescriptor(includes, kTagEsIdInc, id.bytes());
  }
  iod.trailing = std::move(includes.bytes());
  ObjectDescriptorBox(moov).data = IodsBody(iod);
}

// The SDP's descriptor carries the object descriptor and scene streams inline.
Result<std::string> SdpDescriptorLine(InitialObjectDescriptor iod, const IsmaTracks& tracks) {
  MP4_TRY_ASSIGN(auto odStream,
                 InlineStream(static_cast<uint16_t>(tracks.maxId + 1), kStreamObjectDescriptor, "mpeg4-od-au",
                              ObjectDescriptorUpdate(tracks.media()), std::nullopt));
  const std::vector<uint8_t> sceneConfig(std::begin(kBifsConfig), std::end(kBifsConfig));
  MP4_TRY_ASSIGN(auto sceneStream,
                 InlineStream(static_cast<uint16_t>(tracks.maxId + 2), kStreamSceneDescription,
                              "mpeg4-bifs-au", kSceneReplaceEmptyGroup, sceneConfig));
  iod.tag = kTagInitialObjectDescriptor;
  iod.trailing = odStream;
  iod.trailing.insert(iod.trailing.end(), sceneStream.begin(), sceneStream.end());
  // IodsBody writes version and flags first; the SDP takes the descriptor alone.
  std::vector<uint8_t> descriptor = IodsBody(iod);
  descriptor.erase(descriptor.begin(), descriptor.begin() + 4);
  return std::string(kIodLinePrefix) + "\"data:application/mpeg4-iod;base64," + Base64(descriptor) + "\"\r\n";
}

// The movie SDP in moov/udta/hnti/rtp, made when missing, with its ISMA lines replaced.
void SetMovieSdpLines(BoxNode& moov, const std::string& iodLine) {
  BoxNode& hnti = moov.ChildOrAdd(FourCC("udta")).ChildOrAdd(FourCC("hnti"));
  BoxNode* rtp = hnti.Child(FourCC("rtp "));
  std::string sdp;
  if (rtp && rtp->data.size() >= 4) sdp.assign(rtp->data.begin() + 4, rtp->data.end());
  sdp = WithIsmaLines(sdp, iodLine);
  ByteWriter body;
  body.Type(FourCC("sdp "));
  body.Text(sdp);
  if (rtp) rtp->data = std::move(body.bytes());
  else hnti.children.push_back(BoxNode::Leaf(FourCC("rtp "), std::move(body.bytes())));
}

}  // namespace

Result<void> MakeIsmaCompliant(const std::string& path, bool addIsmaSdp) {
  // Nothing reaches the file before Close, so a refusal below leaves it as it was.
  MP4_TRY_ASSIGN(Writer writer, Writer::Modify(path));
  Writer::Impl& w = WriterAccess::Of(writer);
  MP4_TRY_ASSIGN(const IsmaTracks tracks, FindIsmaTracks(*w.original));
  const InitialObjectDescriptor iod = IsmaProfiles(w.moov, tracks);
  SetFileDescriptor(w.moov, iod, tracks);
  if (addIsmaSdp) {
    MP4_TRY_ASSIGN(const std::string iodLine, SdpDescriptorLine(iod, tracks));
    SetMovieSdpLines(w.moov, iodLine);
  }
  return writer.Close();
}

}  // namespace mp4
