// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Music and the CD soundtrack
VH_NOT_BUILT(initialize_music_handler)
VH_NOT_BUILT(queue_song)
VH_NOT_BUILT(fade_out_music)
VH_NOT_BUILT(music_playing)
VH_NOT_BUILT(music_idle_proc)
VH_NOT_BUILT(pause_music)
VH_NOT_BUILT(stop_music)
VH_NOT_BUILT(CloseCurrentSong)
VH_NOT_BUILT(free_music_channel)
VH_NOT_BUILT(ConvertSongIndex)
VH_NOT_BUILT(BCD2Decimal)
VH_NOT_BUILT(Decimal2BCD)
VH_NOT_BUILT(GenerateTimeTable)
VH_NOT_BUILT(GetPrefsVolume)
VH_NOT_BUILT(SetOutputVolume)
VH_NOT_BUILT(QueueCDTrack)
VH_NOT_BUILT(PlayQueuedTrack)
VH_NOT_BUILT(SetupCDMusic)
VH_NOT_BUILT(ValidateSoundPath)
VH_NOT_BUILT(ValidateCDSourceID)
VH_NOT_BUILT(PrepMusicPrefs)
VH_NOT_BUILT(ProcessPrefsButton)
VH_NOT_BUILT(shutdown_music_handler)
VH_NOT_BUILT(TrackEndingCallback)
