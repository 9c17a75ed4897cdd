/* An LV2 that keeps every time:Position its host sends, with the run it came
 * in and its frame offset there, and writes them as text when the host
 * unloads it, to the file TAMBORIX_POSITION_LOG names. The host checks use it
 * to show what a host really tells a plugin about its transport; run() only
 * fills memory taken in instantiate().
 *
 * Lines: "run INDEX SAMPLES" for every run that carried a position, then one
 * "position INDEX OFFSET frame=F speed=S bar=B barBeat=X beatUnit=U
 * beatsPerBar=N beatsPerMinute=T" per position (a missing property is "-"),
 * and at the end "runs COUNT" and, if it filled up, "full". */
#define _POSIX_C_SOURCE 200809L

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <inttypes.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The plugin's URI, returned through the descriptor. */
#define POSITION_LOG_URI "urn:tamborix:ardour-position-log"

enum
{
    /* 1 << 17 is 131072 positions, all allocated in instantiate; once they are used up, further
       positions are dropped and the log ends with "full". */
    capacity = 1 << 17
};

/* One time:Position as received. has[] follows the order frame, speed, bar, barBeat, beatUnit,
   beatsPerBar, beatsPerMinute, the order run() reads them in and cleanup() names them in; a value
   whose flag is false is a zero placeholder. */
typedef struct
{
    /* The index of the run() call the position came in, counted from 0 over every call. */
    int64_t run;
    uint32_t samples;
    /* The event's frame offset within that run's block. */
    int64_t offset;
    bool has[7];
    int64_t frame, bar;
    double speed, barBeat, beatsPerBar, beatsPerMinute;
    int64_t beatUnit;
} Position;

/* State shared by the callbacks: the port pointer from connect_port, URIDs mapped once, how many
   positions are filled, whether any was dropped, and the number of run() calls. */
typedef struct
{
    const LV2_Atom_Sequence* control;
    LV2_URID position, frame, speed, bar, barBeat, beatUnit, beatsPerBar, beatsPerMinute, atomLong, atomInt,
        atomFloat, atomDouble, object, blank;
    char* path;
    Position* positions;
    size_t used;
    bool full;
    int64_t runs;
} PositionLog;

static LV2_Handle instantiate (const LV2_Descriptor* descriptor, double rate, const char* bundle,
                               const LV2_Feature* const* features)
{
    (void)descriptor;
    (void)rate;
    (void)bundle;
    LV2_URID_Map* map = NULL;
    /* The feature list ends with a NULL entry; only the URID map is taken from it. */
    for (int i = 0; features[i]; ++i)
        if (strcmp (features[i]->URI, LV2_URID__map) == 0)
            map = (LV2_URID_Map*)features[i]->data;
    const char* path = getenv ("TAMBORIX_POSITION_LOG");
    /* Without a URID map nothing can be recognised, and without the variable there is nowhere to
       write; returning NULL fails the instantiation. */
    if (!map || !path)
        return NULL;

    PositionLog* log = calloc (1, sizeof (PositionLog));
    if (!log)
        return NULL;
    /* The path is copied, as cleanup may come long after and the environment can change meanwhile. */
    log->path = strdup (path);
    log->positions = calloc (capacity, sizeof (Position));
    /* After a partial failure whatever was allocated is released; free accepts NULL for the part
       that failed. */
    if (!log->path || !log->positions)
    {
        free (log->path);
        free (log->positions);
        free (log);
        return NULL;
    }
    /* Every type and key run() compares against is mapped here once, so run() does no mapping. */
    log->position = map->map (map->handle, LV2_TIME__Position);
    log->frame = map->map (map->handle, LV2_TIME__frame);
    log->speed = map->map (map->handle, LV2_TIME__speed);
    log->bar = map->map (map->handle, LV2_TIME__bar);
    log->barBeat = map->map (map->handle, LV2_TIME__barBeat);
    log->beatUnit = map->map (map->handle, LV2_TIME__beatUnit);
    log->beatsPerBar = map->map (map->handle, LV2_TIME__beatsPerBar);
    log->beatsPerMinute = map->map (map->handle, LV2_TIME__beatsPerMinute);
    log->atomLong = map->map (map->handle, LV2_ATOM__Long);
    log->atomInt = map->map (map->handle, LV2_ATOM__Int);
    log->atomFloat = map->map (map->handle, LV2_ATOM__Float);
    log->atomDouble = map->map (map->handle, LV2_ATOM__Double);
    log->object = map->map (map->handle, LV2_ATOM__Object);
    log->blank = map->map (map->handle, LV2_ATOM__Blank);
    return log;
}

static void connect_port (LV2_Handle instance, uint32_t port, void* data)
{
    /* Port 0, the atom sequence carrying positions, is the only port kept. */
    if (port == 0)
        ((PositionLog*)instance)->control = (const LV2_Atom_Sequence*)data;
}

/* Reads a number of any of the atom types hosts use for these properties. */
static bool read_number (const PositionLog* log, const LV2_Atom* atom, double* value)
{
    if (!atom)
        return false;
    /* Every type is widened to double; the caller casts back to an integer for frame, bar and
       beatUnit. */
    if (atom->type == log->atomLong)
        *value = (double)((const LV2_Atom_Long*)atom)->body;
    else if (atom->type == log->atomInt)
        *value = ((const LV2_Atom_Int*)atom)->body;
    else if (atom->type == log->atomFloat)
        *value = ((const LV2_Atom_Float*)atom)->body;
    else if (atom->type == log->atomDouble)
        *value = ((const LV2_Atom_Double*)atom)->body;
    else
        return false;
    return true;
}

static void run (LV2_Handle instance, uint32_t samples)
{
    PositionLog* log = (PositionLog*)instance;
    /* The counter moves before the port check, so a run with no connected port still takes an
       index and counts in the final "runs" line. */
    const int64_t index = log->runs++;
    if (!log->control)
        return;

    LV2_ATOM_SEQUENCE_FOREACH (log->control, event)
    {
        /* Both Object and Blank atoms are accepted, as either may carry a time:Position object. */
        if (event->body.type != log->object && event->body.type != log->blank)
            continue;
        const LV2_Atom_Object* object = (const LV2_Atom_Object*)&event->body;
        if (object->body.otype != log->position)
            continue;
        /* Once full, the rest of this run's events are skipped, and every later run stops at its
           first position in the same way. */
        if (log->used == capacity)
        {
            log->full = true;
            return;
        }

        const LV2_Atom *frame = NULL, *speed = NULL, *bar = NULL, *barBeat = NULL, *beatUnit = NULL,
                       *beatsPerBar = NULL, *beatsPerMinute = NULL;
        /* The key list ends with 0; keys the object lacks leave their pointers NULL, which
           read_number reports as missing. */
        lv2_atom_object_get (object, log->frame, &frame, log->speed, &speed, log->bar, &bar, log->barBeat,
                             &barBeat, log->beatUnit, &beatUnit, log->beatsPerBar, &beatsPerBar,
                             log->beatsPerMinute, &beatsPerMinute, 0);
        Position* position = &log->positions[log->used++];
        /* Zeroed so that a missing property stores 0 while its has flag marks it absent. */
        double value[7] = {0};
        const LV2_Atom* atoms[7] = {frame, speed, bar, barBeat, beatUnit, beatsPerBar, beatsPerMinute};
        for (int i = 0; i < 7; ++i)
            position->has[i] = read_number (log, atoms[i], &value[i]);
        position->run = index;
        position->samples = samples;
        position->offset = event->time.frames;
        /* The integer properties are cast back from double, truncating any fraction. */
        position->frame = (int64_t)value[0];
        position->speed = value[1];
        position->bar = (int64_t)value[2];
        position->barBeat = value[3];
        position->beatUnit = (int64_t)value[4];
        position->beatsPerBar = value[5];
        position->beatsPerMinute = value[6];
    }
}

static void cleanup (LV2_Handle instance)
{
    PositionLog* log = (PositionLog*)instance;
    /* The log is written only here, when the host unloads the plugin; if the file cannot be opened
       the positions are lost, but the memory is still freed. */
    FILE* file = fopen (log->path, "w");
    if (file)
    {
        /* -1 matches no run index, so the first position always opens with a run line; a new one
           opens whenever the run changes, and since run() appends in order, each run's positions
           sit together. */
        int64_t last_run = -1;
        for (size_t i = 0; i < log->used; ++i)
        {
            const Position* p = &log->positions[i];
            if (p->run != last_run)
                fprintf (file, "run %" PRId64 " %" PRIu32 "\n", p->run, p->samples);
            last_run = p->run;
            fprintf (file, "position %" PRId64 " %" PRId64, p->run, p->offset);
            const char* names[7] = {"frame",    "speed",       "bar",           "barBeat",
                                    "beatUnit", "beatsPerBar", "beatsPerMinute"};
            for (int k = 0; k < 7; ++k)
            {
                fprintf (file, " %s=", names[k]);
                /* A missing property prints as "-"; frame, bar and beatUnit print as integers and
                   the rest with %.9g, nine significant digits. */
                if (!p->has[k])
                    fputs ("-", file);
                else if (k == 0)
                    fprintf (file, "%" PRId64, p->frame);
                else if (k == 2)
                    fprintf (file, "%" PRId64, p->bar);
                else if (k == 4)
                    fprintf (file, "%" PRId64, p->beatUnit);
                else
                    fprintf (file, "%.9g",
                             k == 1   ? p->speed
                             : k == 3 ? p->barBeat
                             : k == 5 ? p->beatsPerBar
                                      : p->beatsPerMinute);
            }
            fputc ('\n', file);
        }
        fprintf (file, "runs %" PRId64 "\n%s", log->runs, log->full ? "full\n" : "");
        fclose (file);
    }
    free (log->path);
    free (log->positions);
    free (log);
}

/* Only instantiate, connect_port, run and cleanup are given; activate, deactivate and
   extension_data are NULL. */
static const LV2_Descriptor descriptor = {POSITION_LOG_URI, instantiate, connect_port, NULL, run, NULL,
                                          cleanup,          NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    /* The library holds one plugin, at index 0; any other index gets NULL. */
    return index == 0 ? &descriptor : NULL;
}
