# A one-node Slurm cluster of its own, for a test: its own munge daemon and
# key, its own ports, state and logs under one folder, so that it touches no
# cluster the machine may run and two test runs do not meet.
# Source it, then: slurm_start DIR (returns 2 when Slurm cannot run here),
# slurm_stop. SLURM_CONF is exported while it runs.

# A TCP port nobody listens on, from a range the test alone is likely to use.
slurm_free_port() {
  p=$1
  while [ "$p" -lt $(($1 + 400)) ]; do
    if ! ss -Hltn "sport = :$p" 2>/dev/null | grep -q .; then echo "$p"; return 0; fi
    p=$((p + 1))
  done
  return 1
}

slurm_start() {
  SLURM_DIR=$1
  for program in munged mungekey slurmctld slurmd sbatch squeue scontrol ss; do
    command -v "$program" >/dev/null 2>&1 || PATH=$PATH:/usr/sbin:/sbin
    command -v "$program" >/dev/null 2>&1 || { echo "slurm: $program is not installed"; return 2; }
  done
  [ "$(id -u)" = 0 ] || { echo "slurm: the daemons of a test cluster must run as root here"; return 2; }
  mkdir -p "$SLURM_DIR/state" "$SLURM_DIR/spool" "$SLURM_DIR/munge" || return 2
  chmod 700 "$SLURM_DIR/munge"
  mungekey -c -k "$SLURM_DIR/munge/munge.key" >/dev/null 2>&1 || {
    echo "slurm: cannot make a munge key"; return 2; }
  munged --force --socket="$SLURM_DIR/munge/munge.sock" --key-file="$SLURM_DIR/munge/munge.key" \
         --pid-file="$SLURM_DIR/munge/munged.pid" --log-file="$SLURM_DIR/munge/munged.log" \
         --seed-file="$SLURM_DIR/munge/munged.seed" 2>"$SLURM_DIR/munge/start.err" || {
    echo "slurm: munged does not start: $(cat "$SLURM_DIR/munge/start.err")"; return 2; }
  base=$((17000 + $$ % 4000 * 10))
  ctld_port=$(slurm_free_port "$base") && slurmd_port=$(slurm_free_port $((ctld_port + 1))) || {
    echo "slurm: no free port"; return 2; }
  host=$(hostname -s)
  memory=${SLURM_NODE_MEMORY:-2048}
  cpus=${SLURM_NODE_CPUS:-4}
  cat >"$SLURM_DIR/slurm.conf" <<CONF
ClusterName=vtest$$
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
AuthInfo=socket=$SLURM_DIR/munge/munge.sock
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$SLURM_DIR/state
SlurmdSpoolDir=$SLURM_DIR/spool
SlurmctldPidFile=$SLURM_DIR/slurmctld.pid
SlurmdPidFile=$SLURM_DIR/slurmd.pid
SlurmctldLogFile=$SLURM_DIR/slurmctld.log
SlurmdLogFile=$SLURM_DIR/slurmd.log
ProctrackType=proctrack/pgid
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
SchedulerType=sched/builtin
MpiDefault=none
ReturnToService=2
SlurmdParameters=config_overrides
MaxArraySize=1001
NodeName=vnode NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=vtest Nodes=vnode Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF="$SLURM_DIR/slurm.conf"
  slurmctld -f "$SLURM_CONF" || { echo "slurm: slurmctld does not start"; slurm_stop; return 2; }
  slurmd -f "$SLURM_CONF" -N vnode || { echo "slurm: slurmd does not start"; slurm_stop; return 2; }
  # Up when the node takes work.
  i=0
  while [ $i -lt 60 ]; do
    state=$(sinfo -h -n vnode -o %T 2>/dev/null)
    case "$state" in idle*|mix*|alloc*) return 0 ;; esac
    sleep 1; i=$((i + 1))
  done
  echo "slurm: the node did not come up (state ${state:-none}); slurmd.log ends:"
  tail -5 "$SLURM_DIR/slurmd.log" 2>/dev/null
  tail -5 "$SLURM_DIR/slurmctld.log" 2>/dev/null
  slurm_stop
  return 2
}

# Ends the daemons this test started, by their own pid files.
slurm_stop() {
  for pidfile in "$SLURM_DIR/slurmd.pid" "$SLURM_DIR/slurmctld.pid" "$SLURM_DIR/munge/munged.pid"; do
    [ -s "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || continue
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.2; i=$((i + 1)); done
    kill -9 "$pid" 2>/dev/null
  done
  return 0
}
